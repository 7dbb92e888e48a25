// tagtool diff over two sources cut from one input at a line "--8<--" (without one, the
// input is compared with itself): each is loaded (a NodeSet or a symbol configuration, by
// its root element) and its export rows, whole and per element, are compared both ways.
// A source compared with itself has no differences; every row of either source is
// accounted for exactly once; removed and added swap when the sources do, renamed and
// changed stay; every format renders, CSV as strict records with both sides' columns
// and JSON Lines as one object a line. check of the old references in the new source is
// led by the renames and suggests only references that resolve.
#include "CTagHandleCodesys.h"
#include "CTagHandleOpcUa.h"
#include "DiffCommand.h"
#include "ExportTable.h"
#include "LoadLimits.h"
#include "TagCheck.h"
#include "TagDiff.h"
#include "XmlRoot.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

const unsigned long long kRowLimit = 2000;

// A loaded source: a CODESYS handle unless the root element is a NodeSet's.
struct Source {
    std::unique_ptr<CTagHandle> handle;
    bool opcUa = false;
    std::vector<CTagNode*> nodes;
};

bool Load(std::string text, bool direct, Source& source) {
    std::string root = XmlRoot::Name(text);
    const size_t colon = root.find(':');
    if (colon != std::string::npos) root.erase(0, colon + 1);
    int ok;
    if (root == "UANodeSet") {
        CTagHandleOpcUa* handle = new CTagHandleOpcUa();
        source.handle.reset(handle);
        source.opcUa = true;
        ok = handle->LoadBuffer(long(text.size()), &text[0]);
    } else {
        CTagHandleCodesys* handle = new CTagHandleCodesys();
        source.handle.reset(handle);
        ok = handle->LoadBuffer(long(text.size()), &text[0], direct ? 1 : 0);
    }
    if (ok != 1) return false;
    source.handle->GetAllNodes(&source.nodes);
    return true;
}

// Every row of both tables in exactly one difference or in both tables.
void CheckAccounted(const ExportTable& a, const ExportTable& b, const TagDiff& diff) {
    std::vector<int> seenA(a.Rows(), 0), seenB(b.Rows(), 0);
    for (const TagDiff::Difference& d : diff.Differences()) {
        if (d.change != TagDiff::Change::Added) {
            Check(d.oldRow < a.Rows());
            ++seenA[d.oldRow];
        }
        if (d.change != TagDiff::Change::Removed) {
            Check(d.newRow < b.Rows());
            ++seenB[d.newRow];
        }
        const bool inBoth = d.change == TagDiff::Change::Changed;
        if (d.change != TagDiff::Change::Added)
            Check((b.Find(a.Reference(d.oldRow)) < b.Rows()) == inBoth);
        if (d.change != TagDiff::Change::Removed)
            Check((a.Find(b.Reference(d.newRow)) < a.Rows()) == inBoth);
        if (inBoth) Check(!d.columns.empty() && a.Record(d.oldRow) != b.Record(d.newRow));
    }
    // A row in both tables is at most one changed row; a row of one only is in exactly
    // one difference.
    for (size_t i = 0; i < a.Rows(); ++i)
        Check(b.Find(a.Reference(i)) < b.Rows() ? seenA[i] <= 1 : seenA[i] == 1);
    for (size_t j = 0; j < b.Rows(); ++j)
        Check(a.Find(b.Reference(j)) < a.Rows() ? seenB[j] <= 1 : seenB[j] == 1);
}

void CheckRendered(const ExportTable& a, const ExportTable& b, const TagDiff& diff) {
    const std::string csv = DiffCommand::Render(a, b, diff, "csv", "a", "b");
    std::vector<std::string> fields;
    size_t records = 0;
    for (size_t at = 0; at < csv.size(); ++records) {
        Check(ExportTable::ReadRecord(csv, at, &fields));
        Check(fields.size() == 2 + 2 * a.Columns().size());
    }
    Check(records == diff.Differences().size() + 1);
    const std::string lines = DiffCommand::Render(a, b, diff, "jsonl", "a", "b");
    size_t count = 0;
    for (size_t at = 0; at < lines.size(); ++count) {
        const size_t end = lines.find('\n', at);
        Check(end != std::string::npos && end > at && lines[at] == '{' && lines[end - 1] == '}');
        at = end + 1;
    }
    Check(count == diff.Differences().size());
    Check(!DiffCommand::Render(a, b, diff, "text", "a", "b").empty());
}

// check of the old rows' references against the new source, led by the renames: a
// renamed row's old reference (when it no longer resolves) leads to its new one first,
// every suggestion resolves, no more come than asked for.
void CheckReferences(const ExportTable& a, const ExportTable& b, const TagDiff& diff,
                     CTagHandle& handle) {
    std::vector<std::pair<std::string, std::string>> renames;
    for (const TagDiff::Difference& d : diff.Differences())
        if (d.change == TagDiff::Change::Renamed)
            renames.emplace_back(std::string(a.Reference(d.oldRow)),
                                 std::string(b.Reference(d.newRow)));
    TagCheck check(handle);
    check.SetRenames(renames);
    for (const auto& rename : renames) {
        const TagCheck::Answer answer = check.Check(rename.first, 3);
        if (answer.node) continue;
        Check(!answer.suggestions.empty() && answer.suggestions[0].renamed &&
              answer.suggestions[0].ref == rename.second);
    }
    for (size_t i = 0; i < a.Rows() && i < 64; ++i) {
        const TagCheck::Answer answer = check.Check(std::string(a.Reference(i)), 2);
        Check(answer.node ? answer.suggestions.empty() : !answer.reason.empty());
        Check(answer.suggestions.size() <= 2);
        for (const TagCheck::Suggestion& s : answer.suggestions) {
            int nameLen = 0, bit = -1;
            Check(handle.LookupTagAddress(1, s.ref.c_str(), &nameLen, &bit, 0) != nullptr);
        }
    }
}

void CompareAll(Source& older, Source& newer, bool direct) {
    const TagDiff::Identity identity = older.opcUa ? TagDiff::Identity::Address
                                       : direct    ? TagDiff::Identity::DirectAddress
                                                   : TagDiff::Identity::None;
    for (int elements = 0; elements < 2; ++elements) {
        ExportTable a, b;
        if (!a.Fill(*older.handle, older.nodes, direct, elements != 0, kRowLimit) ||
            !b.Fill(*newer.handle, newer.nodes, direct, elements != 0, kRowLimit))
            continue;
        TagDiff same, forth, back;
        same.Compare(a, a, identity);
        Check(same.Differences().empty());
        forth.Compare(a, b, identity, 200000);
        back.Compare(b, a, identity, 200000);
        using C = TagDiff::Change;
        if (!forth.RenamesCut() && !back.RenamesCut()) {
            Check(forth.Count(C::Removed) == back.Count(C::Added));
            Check(forth.Count(C::Added) == back.Count(C::Removed));
            Check(forth.Count(C::Renamed) == back.Count(C::Renamed));
        }
        Check(forth.Count(C::Changed) == back.Count(C::Changed));
        CheckAccounted(a, b, forth);
        CheckRendered(a, b, forth);
        if (elements == 0) CheckReferences(a, b, forth, *newer.handle);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LimitLoadNodes();
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const std::string cut = "\n--8<--\n";
    const size_t at = text.find(cut);
    const std::string first = text.substr(0, at);
    const std::string second = at == std::string::npos ? text : text.substr(at + cut.size());
    const bool direct = size % 2 == 1;
    Source older, newer;
    if (!Load(first, direct, older) || !Load(second, direct, newer) || older.opcUa != newer.opcUa)
        return 0;
    CompareAll(older, newer, direct && !older.opcUa);
    return 0;
}
