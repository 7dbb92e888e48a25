#include "TagExporter.h"

#include "AsciiCase.h"
#include "CTagHandle.h"
#include "CTagHandleCodesys.h"
#include "JsonWriter.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace {

const size_t kPiece = 1 << 20;

// Elements of an array with these bounds (0 when a bound is reversed).
unsigned long long Extent(int count, const u16* upper, const u16* lower) {
    unsigned long long n = 1;
    for (int i = 0; i < count; ++i) {
        if (upper[i] < lower[i]) return 0;
        n *= static_cast<unsigned long long>(upper[i] - lower[i]) + 1;
    }
    return n;
}

int Dimensions(CTagNode* node, u16* upper, u16* lower) {
    const int count = CTagHandle::GetDimension(node, nullptr, upper, lower);
    return count > 3 ? 3 : count;
}

// Whether a name may not survive as a component of a reference, so that its rows are
// checked by a lookup: the syntax gives '.', '[', ']' and '@' their own meanings, reads a
// last component of digits as a bit number and has no empty names; control characters
// and blanks at either end are not trusted either.
bool NameNeedsCheck(const wchar_t* name) {
    if (!name || !*name || *name == L' ') return true;
    bool digits = true;
    const wchar_t* p = name;
    for (; *p; ++p) {
        if (*p == L'.' || *p == L'[' || *p == L']' || *p == L'@' || *p < 0x20 || *p == 0x7F)
            return true;
        digits = digits && *p >= L'0' && *p <= L'9';
    }
    return digits || p[-1] == L' ';
}

// Names compared as lookups compare them at the most: ASCII letters folded.
struct FoldedName {
    static wchar_t Fold(wchar_t c) { return wchar_t(AsciiCase::Fold(c)); }
    size_t operator()(std::wstring_view name) const {
        size_t h = 14695981039346656037ull;
        for (wchar_t c : name)
            h = (h ^ size_t(Fold(c))) * 1099511628211ull;
        return h;
    }
    bool operator()(std::wstring_view a, std::wstring_view b) const {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (Fold(a[i]) != Fold(b[i])) return false;
        return true;
    }
};

// Whether an earlier sibling of node may have its name, so that a lookup of node's
// reference would find that sibling instead (the lookup then decides). Each parent's
// children are read once.
class Shadows {
public:
    explicit Shadows(CTagNode* firstRoot) : m_FirstRoot(firstRoot) {}
    bool Shadowed(CTagNode* node) {
        if (!node) return false;
        CTagNode* parent = node->GetParent();
        // The walk meets a parent's children one after the other: read them on the first.
        if (!m_Any || parent != m_Last) {
            m_Any = true;
            m_Last = parent;
            if (m_Scanned.insert(parent).second) Scan(parent);
        }
        return !m_Shadowed.empty() && m_Shadowed.count(node) > 0;
    }

private:
    // Children with the name of an earlier sibling: the names' hashes sorted (with the
    // sibling order), equal hashes compared; no allocation per child.
    void Scan(CTagNode* parent) {
        m_Keys.clear();
        for (CTagNode* c = parent ? parent->GetChild() : m_FirstRoot; c; c = c->GetNext())
            if (const wchar_t* text = c->GetNameTextRef())
                m_Keys.push_back({FoldedName()(std::wstring_view(text, size_t(c->GetLength()))),
                                  m_Keys.size(), c});
        std::sort(m_Keys.begin(), m_Keys.end(), [](const Key& a, const Key& b) {
            return a.hash != b.hash ? a.hash < b.hash : a.order < b.order;
        });
        for (size_t i = 1; i < m_Keys.size(); ++i)
            for (size_t j = i; j-- > 0 && m_Keys[j].hash == m_Keys[i].hash;)
                if (FoldedName()(Name(m_Keys[j].node), Name(m_Keys[i].node))) {
                    m_Shadowed.insert(m_Keys[i].node);
                    break;
                }
    }
    static std::wstring_view Name(const CTagNode* node) {
        return std::wstring_view(node->GetNameTextRef(), size_t(node->GetLength()));
    }

    struct Key {
        size_t hash;
        size_t order;
        CTagNode* node;
    };
    CTagNode* m_FirstRoot;
    bool m_Any = false;
    CTagNode* m_Last = nullptr;
    std::unordered_set<const CTagNode*> m_Scanned;
    std::unordered_set<const CTagNode*> m_Shadowed;
    std::vector<Key> m_Keys;
};

// References longer than this are checked by a lookup (lookups read at most 256
// characters).
const size_t kLongReference = 200;

void AppendNumber(std::string& out, long long value) {
    char buf[24];
    char* p = buf + sizeof buf;
    const bool negative = value < 0;
    unsigned long long v = negative ? 0ull - static_cast<unsigned long long>(value)
                                    : static_cast<unsigned long long>(value);
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    if (negative) *--p = '-';
    out.append(p, static_cast<size_t>(buf + sizeof buf - p));
}

} // namespace

TagExporter::TagExporter(CTagHandle& handle, const Settings& settings)
    : m_Handle(handle), m_Settings(settings),
      // CODESYS symbolic addresses are the path's names with their subscripts, so a
      // member's address continues its array element's. OPC UA members resolve from node
      // ids of their own (subscripts replaced by the handle's rules): the handle answers.
      m_AddressTails(dynamic_cast<CTagHandleCodesys*>(&handle) != nullptr) {}

void TagExporter::AppendCsvField(std::string& out, const std::string& text) {
    // Comma, quote, CR or LF make a field quoted (an embedded NUL stops the search early
    // and so quotes too, which is harmless).
    if (std::strcspn(text.c_str(), ",\"\r\n") == text.size()) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string TagExporter::CsvHeader() const {
    std::string header = "reference,name,baseType,baseTypeName,type,size,bitRange,bounds,address";
    if (m_Settings.direct) header += ",byteOffset,bitOffset";
    return header + ",typeIndex,comment\r\n";
}

void TagExporter::Prepare(const std::vector<CTagNode*>& nodes) {
    m_Nodes = &nodes;
    const size_t n = nodes.size();
    m_End.assign(n, n);
    m_Accessible.assign(n, false);
    m_Suspect.assign(n, false);
    // A node's subtree ends at the next node of its level or above; a name that needs a
    // check, or that an earlier sibling may have too, makes its whole subtree suspect.
    Shadows shadows(m_Handle.GetRoot());
    std::vector<size_t> open;
    std::vector<int> levels;
    for (size_t i = 0; i < n; ++i) {
        const int level = CTagHandle::GetLevel(nodes[i]);
        while (!open.empty() && levels.back() >= level) {
            m_End[open.back()] = i;
            open.pop_back();
            levels.pop_back();
        }
        m_Suspect[i] = (!open.empty() && m_Suspect[open.back()]) ||
                       NameNeedsCheck(m_Handle.GetNameTextRef(nodes[i])) ||
                       shadows.Shadowed(nodes[i]);
        open.push_back(i);
        levels.push_back(level);
        m_Accessible[i] = nodes[i] && m_Handle.IsAccessible(nodes[i]) == 1;
    }
}

unsigned long long TagExporter::Count(size_t begin, size_t end, unsigned long long limit) const {
    unsigned long long total = 0;
    for (size_t i = begin; i < end && total <= limit;) {
        u16 upper[3], lower[3];
        const int dims = m_Settings.elements ? Dimensions((*m_Nodes)[i], upper, lower) : 0;
        if (dims > 0) {
            const unsigned long long inner =
                (m_Accessible[i] ? 1 : 0) + Count(i + 1, m_End[i], limit);
            const unsigned long long n = Extent(dims, upper, lower);
            if (inner > 0 && n > (limit + 1 - total) / inner) return limit + 1;
            total += n * inner;
            i = m_End[i];
        } else {
            total += m_Accessible[i] ? 1 : 0;
            ++i;
        }
    }
    return total > limit ? limit + 1 : total;
}

unsigned long long TagExporter::CountRows(const std::vector<CTagNode*>& nodes,
                                          unsigned long long limit) {
    Prepare(nodes);
    return Count(0, nodes.size(), limit);
}

bool TagExporter::Write(const std::vector<CTagNode*>& nodes, Sink& sink) {
    Prepare(nodes);
    m_Rows = m_LeftOut = 0;
    m_Out.clear();
    m_Cache.clear();
    m_Last = nullptr;
    // Every array starts at its first element: whole-array rows show it, and element
    // loops move only their own subscripts.
    for (CTagNode* node : nodes) {
        u16 upper[3], lower[3];
        const int dims = Dimensions(node, upper, lower);
        if (dims > 0) CTagHandle::SetDimension(node, dims, lower, nullptr, nullptr);
    }
    if (m_Settings.format == Format::Csv) m_Out += CsvHeader();
    const bool ok = WriteRange(0, nodes.size(), 0, sink) && Flush(sink, true);
    m_Nodes = nullptr;
    return ok;
}

bool TagExporter::WriteRange(size_t begin, size_t end, int loops, Sink& sink) {
    for (size_t i = begin; i < end;) {
        CTagNode* node = (*m_Nodes)[i];
        u16 upper[3], lower[3];
        const int dims = m_Settings.elements ? Dimensions(node, upper, lower) : 0;
        if (dims <= 0 || Extent(dims, upper, lower) == 0) {
            if (dims <= 0 && m_Accessible[i]) {
                Parts& parts = loops > 0 ? Placed(i) : m_Parts;
                if (loops == 0) Fill(parts, node);
                if (!WriteRow(i, parts, sink)) return false;
            }
            i = dims <= 0 ? i + 1 : m_End[i];
            continue;
        }
        if (!m_Accessible[i] && Count(i + 1, m_End[i], 0) == 0) {
            // Nothing below gives a row (members hidden or filtered out): the elements
            // are not walked, however many there are.
            i = m_End[i];
            continue;
        }
        // Every element in order, the last subscript fastest; the subtree (members of an
        // array of structures) once per element.
        u16 index[3] = {lower[0], lower[1], lower[2]};
        for (;;) {
            CTagHandle::SetDimension(node, dims, index, nullptr, nullptr);
            Parts& parts = Placed(i);
            if (m_Accessible[i] && !WriteRow(i, parts, sink)) return false;
            m_Frames.push_back(&parts);
            m_FrameAt.push_back(i);
            const bool ok = WriteRange(i + 1, m_End[i], loops + 1, sink);
            m_Frames.pop_back();
            m_FrameAt.pop_back();
            if (!ok) return false;
            int k = dims - 1;
            while (k >= 0 && index[k] == upper[k]) {
                index[k] = lower[k];
                --k;
            }
            if (k < 0) break;
            ++index[k];
        }
        CTagHandle::SetDimension(node, dims, lower, nullptr, nullptr);
        if (loops == 0) {
            m_Cache.clear();
            m_Last = nullptr;
        }
        i = m_End[i];
    }
    return true;
}

TagExporter::Parts& TagExporter::Placed(size_t at) {
    CTagNode* node = (*m_Nodes)[at];
    if (!m_Last || m_LastAt != at) {
        auto found = m_Cache.find(at);
        if (found == m_Cache.end()) {
            found = m_Cache.emplace(at, Parts()).first;
            Fill(found->second, node);
            TakeShortcuts(found->second);
            m_Last = &found->second;
            m_LastAt = at;
            return *m_Last;
        }
        m_Last = &found->second;
        m_LastAt = at;
    }
    ReadPlace(*m_Last, node);
    return *m_Last;
}

bool TagExporter::WriteRow(size_t at, const Parts& parts, Sink& sink) {
    // An empty reference is one too long for the handle's text room: it finds nothing.
    const std::string& reference = parts.facts.path;
    if ((m_Suspect[at] || reference.empty() || reference.size() > kLongReference) &&
        !LooksUp((*m_Nodes)[at], reference)) {
        ++m_LeftOut;
        return true;
    }
    if (m_Settings.format == Format::Csv)
        AppendCsvRow(parts);
    else
        AppendJsonRow(parts.facts);
    ++m_Rows;
    return Flush(sink, false);
}

namespace {

// "[a]", "[a,b]" or "[a,b,c]": the subscripts as references and addresses print them.
template <class Index> void AppendSubscripts(std::string& out, int count, const Index* index) {
    out += '[';
    for (int i = 0; i < count; ++i) {
        if (i) out += ',';
        AppendNumber(out, index[i]);
    }
    out += ']';
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

} // namespace

void TagExporter::ReadPlace(Parts& parts, CTagNode* node) {
    NodeFacts& f = parts.facts;
    if (f.dimCount > 0) {
        u16 index[3] = {0, 0, 0};
        const int dims = CTagHandle::GetDimension(node, index, nullptr, nullptr);
        if (parts.stems && dims == f.dimCount && !std::equal(index, index + dims, f.lower)) {
            f.path = parts.pathStem;
            AppendSubscripts(f.path, dims, index);
            if (f.hasAddress) {
                f.address = parts.addressStem;
                AppendSubscripts(f.address, dims, index);
            }
            std::copy(index, index + dims, f.index);
            return;
        }
    } else if (!m_FrameAt.empty() && parts.frame == m_FrameAt.back()) {
        const NodeFacts& array = m_Frames.back()->facts;
        f.path = array.path;
        f.path += parts.pathTail;
        if (!m_AddressTails) {
            f.ReadAddress(m_Handle, node);
        } else if (f.hasAddress) {
            f.address = array.address;
            f.address += parts.addressTail;
        }
        return;
    }
    f.ReadPlace(m_Handle, node, true, true);
    TakeShortcuts(parts);
}

void TagExporter::TakeShortcuts(Parts& parts) {
    // Taken (again: outer arrays may have moved) where the handle's texts have the
    // expected form; direct addresses move by offsets, which only the handle computes.
    const NodeFacts& f = parts.facts;
    parts.stems = false;
    parts.frame = static_cast<size_t>(-1);
    if (m_Settings.direct || f.path.size() > kLongReference || f.address.size() > kLongReference)
        return;
    if (f.dimCount > 0) {
        // At the first element, both texts must end with exactly these subscripts.
        if (!std::equal(f.index, f.index + f.dimCount, f.lower)) return;
        std::string last;
        AppendSubscripts(last, f.dimCount, f.index);
        if (!EndsWith(f.path, last) || (f.hasAddress && !EndsWith(f.address, last))) return;
        parts.pathStem.assign(f.path, 0, f.path.size() - last.size());
        if (f.hasAddress) parts.addressStem.assign(f.address, 0, f.address.size() - last.size());
        parts.stems = true;
        return;
    }
    // Below the array being walked, both texts must continue the array's texts with
    // something free of subscripts.
    if (m_Frames.empty()) return;
    const NodeFacts& array = m_Frames.back()->facts;
    if (array.path.empty() || !StartsWith(f.path, array.path) ||
        f.path.find('[', array.path.size()) != std::string::npos ||
        (m_AddressTails && f.hasAddress != array.hasAddress))
        return;
    if (m_AddressTails && f.hasAddress &&
        (array.address.empty() || !StartsWith(f.address, array.address) ||
         f.address.find('[', array.address.size()) != std::string::npos))
        return;
    parts.pathTail.assign(f.path, array.path.size(), std::string::npos);
    if (m_AddressTails && f.hasAddress)
        parts.addressTail.assign(f.address, array.address.size(), std::string::npos);
    parts.frame = m_FrameAt.back();
}

bool TagExporter::LooksUp(CTagNode* node, const std::string& reference) {
    int nameLen = 0, bit = -1;
    return m_Handle.LookupTagAddress(1, reference.c_str(), &nameLen, &bit, 0) == node && bit < 0;
}

void TagExporter::Fill(Parts& parts, CTagNode* node) {
    parts.facts.Read(m_Handle, node, true, true);
    if (m_Settings.format != Format::Csv) return;
    const NodeFacts& f = parts.facts;
    std::string& out = parts.middle;
    out.clear();
    out += ',';
    AppendCsvField(out, f.name);
    out += ',';
    AppendNumber(out, f.baseType);
    out += ',';
    out += NodeFacts::BaseTypeName(f.baseType);
    out += ',';
    if (f.hasRecord) AppendCsvField(out, f.typeText);
    out += ',';
    AppendNumber(out, f.nodeSize);
    out += ',';
    AppendNumber(out, f.bitRange);
    out += ',';
    if (f.dimCount > 0) {
        // Several dimensions hold commas: the field is quoted.
        if (f.dimCount > 1) out += '"';
        for (int i = 0; i < f.dimCount; ++i) {
            if (i) out += ',';
            AppendNumber(out, f.lower[i]);
            out += "..";
            AppendNumber(out, f.upper[i]);
        }
        if (f.dimCount > 1) out += '"';
    }
    out += ',';
    std::string& tail = parts.tail;
    tail.assign(1, ',');
    AppendNumber(tail, f.typeIndex);
    tail += ',';
    if (f.hasComment) AppendCsvField(tail, f.comment);
    tail += "\r\n";
}

void TagExporter::AppendCsvRow(const Parts& parts) {
    const NodeFacts& f = parts.facts;
    std::string& out = m_Out;
    AppendCsvField(out, f.path);
    out += parts.middle;
    if (f.hasAddress) AppendCsvField(out, f.address);
    if (m_Settings.direct) {
        out += ',';
        if (f.hasAddress) AppendNumber(out, f.byteOffset);
        out += ',';
        if (f.hasAddress) AppendNumber(out, f.bitOffset);
    }
    out += parts.tail;
}

void TagExporter::AppendJsonRow(const NodeFacts& f) {
    // The members of a lookup answer, on one line.
    JsonWriter& json = m_Json;
    json.Reset();
    json.BeginObject();
    json.Key("ref").String(f.path).Key("found").Bool(true).Key("bit").Number(-1);
    f.WriteJson(json, m_Settings.direct);
    json.EndObject();
    m_Out += json.Text();
    m_Out += '\n';
}

bool TagExporter::Flush(Sink& sink, bool force) {
    if (m_Out.empty() || (!force && m_Out.size() < kPiece)) return true;
    const bool ok = sink.Write(m_Out.data(), m_Out.size());
    m_Out.clear();
    return ok;
}
