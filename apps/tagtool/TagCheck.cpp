#include "TagCheck.h"

#include "CTagHandle.h"
#include "NameDistance.h"
#include "TagDiff.h"
#include "Utf8Text.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Places in path where a part of it ends: a '.' or the '[' of subscripts, outside
// subscripts, and the end.
std::vector<size_t> Boundaries(const std::string& path) {
    std::vector<size_t> at;
    int depth = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == '[' && depth++ == 0)
            at.push_back(i);
        else if (c == ']' && depth > 0)
            --depth;
        else if (c == '.' && depth == 0)
            at.push_back(i);
    }
    at.push_back(path.size());
    return at;
}

// The components of path, split at its '.' outside subscripts.
std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (const size_t at : Boundaries(path)) {
        if (at < path.size() && path[at] != '.') continue;
        parts.push_back(path.substr(start, at - start));
        start = at + 1;
    }
    return parts;
}

// Candidates whose names are further than this from the name that did not resolve are
// not suggested.
int Reach(const std::string& name) {
    return std::max(2, static_cast<int>(NameDistance::Length(name) / 2));
}

// Candidates checked for resolving, per suggestion asked for.
const size_t kTriesPerSuggestion = 4;

} // namespace

void TagCheck::SetRenames(const std::vector<std::pair<std::string, std::string>>& renames) {
    m_Renames.clear();
    for (const auto& rename : renames)
        m_Renames.emplace(rename.first, rename.second);
    for (const auto& rename : renames) {
        // A whole array's row names its first element: the rename holds for the array
        // (where no row has the array's own reference).
        const std::string a = TagDiff::LastSubscripts(rename.first);
        const std::string b = TagDiff::LastSubscripts(rename.second);
        if (!a.empty() && a == b)
            m_Renames.emplace(rename.first.substr(0, rename.first.size() - a.size()),
                              rename.second.substr(0, rename.second.size() - b.size()));
    }
}

bool TagCheck::Resolves(const std::string& ref) {
    int nameLen = 0, bit = -1;
    return m_Handle.LookupTagAddress(1, ref.c_str(), &nameLen, &bit, 0) != nullptr;
}

const std::vector<TagCheck::Name>& TagCheck::ChildNames(CTagNode* parent) {
    auto found = m_Children.find(parent);
    if (found != m_Children.end()) return found->second;
    std::vector<Name>& names = m_Children[parent];
    for (CTagNode* child = CTagHandle::GetChild(parent); child;
         child = CTagHandle::GetNext(child)) {
        Name name;
        name.node = child;
        name.text = Utf8Text::FromWide(m_Handle.GetNameTextRef(child));
        name.length = static_cast<int>(NameDistance::Length(name.text));
        names.push_back(std::move(name));
    }
    return names;
}

TagCheck::Answer TagCheck::Check(const std::string& ref, int suggestions) {
    Answer answer;
    // A lookup reads up to the first NUL: what follows would go unchecked.
    if (ref.find('\0') != std::string::npos) {
        answer.reason = "holds a NUL character";
        return answer;
    }
    int nameLen = 0;
    answer.node = m_Handle.LookupTagAddress(1, ref.c_str(), &nameLen, &answer.bit, 1);
    if (!answer.node) Explain(ref, suggestions, answer);
    return answer;
}

void TagCheck::Explain(const std::string& ref, int count, Answer& answer) {
    const size_t at = ref.find('@');
    const std::string station = at == std::string::npos ? std::string() : ref.substr(0, at + 1);
    const std::string path = ref.substr(station.size());

    // The rename of the longest part of the path that an earlier source had.
    if (count > 0 && !m_Renames.empty()) {
        const std::vector<size_t> ends = Boundaries(path);
        for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
            const auto rename = m_Renames.find(path.substr(0, *end));
            if (rename == m_Renames.end()) continue;
            const std::string led = station + rename->second + path.substr(*end);
            if (Resolves(led)) answer.suggestions.push_back({led, 0, true});
            break;
        }
    }

    // The deepest part of the path that resolves, and the component after it.
    const std::vector<std::string> parts = Components(path);
    std::string parent;
    CTagNode* parentNode = m_Handle.GetRoot();
    int parentBit = -1;
    size_t failed = 0;
    for (; failed < parts.size(); ++failed) {
        const std::string next = parent.empty() ? parts[failed] : parent + "." + parts[failed];
        int nameLen = 0, bit = -1;
        CTagNode* node = m_Handle.LookupTagAddress(1, (station + next).c_str(), &nameLen, &bit, 0);
        if (!node) break;
        parent = next;
        parentNode = node;
        parentBit = bit;
    }
    answer.reason = "does not resolve";
    if (failed >= parts.size() || !parentNode) return;
    if (parentBit >= 0) {
        answer.reason = parent + " is a bit: nothing lies below it";
        return;
    }
    const std::string& part = parts[failed];
    const size_t open = part.find('[');
    const std::string name = part.substr(0, open);
    const std::string subscripts = open == std::string::npos ? std::string() : part.substr(open);
    std::string rest;
    for (size_t i = failed + 1; i < parts.size(); ++i)
        rest += "." + parts[i];

    // Why: a bit beyond the range, subscripts beyond the bounds, or a name the parent
    // does not have.
    const std::vector<Name>& names = ChildNames(parentNode);
    const auto same = std::find_if(names.begin(), names.end(), [&](const Name& n) {
        return NameDistance::Between(name, n.text, 0, true) == 0;
    });
    if (failed > 0 && failed + 1 == parts.size() && !part.empty() &&
        part.find_first_not_of("0123456789") == std::string::npos && same == names.end()) {
        const int range = CTagHandle::GetBitRange(parentNode);
        answer.reason = range > 0 ? "bit " + part + " beyond the bits 0.." +
                                        std::to_string(range - 1) + " of " + parent
                                  : parent + " has no bits";
    } else if (same != names.end() && !subscripts.empty()) {
        u16 upper[3] = {0, 0, 0}, lower[3] = {0, 0, 0};
        const int dims = std::min(CTagHandle::GetDimension(same->node, nullptr, upper, lower), 3);
        std::string bounds;
        for (int i = 0; i < dims; ++i)
            bounds += (i ? ", " : "") + std::to_string(lower[i]) + ".." + std::to_string(upper[i]);
        answer.reason = dims > 0 ? "subscripts " + subscripts + " outside the bounds [" + bounds +
                                       "] of " + same->text
                                 : same->text + " is not an array";
    } else if (same == names.end()) {
        answer.reason = "no " + name + " in " + (parent.empty() ? "the tree" : parent);
    }
    if (count <= 0) return;

    // The children's names by distance (then in tree order), the nearest tried first.
    const int reach = Reach(name);
    const int length = static_cast<int>(NameDistance::Length(name));
    const size_t keep = kTriesPerSuggestion * static_cast<size_t>(count);
    std::vector<std::pair<int, size_t>> ranked;
    int limit = reach;
    for (size_t i = 0; i < names.size(); ++i) {
        if (std::abs(names[i].length - length) > limit) continue;
        const int d = NameDistance::Between(name, names[i].text, limit, true);
        if (d > limit) continue;
        ranked.emplace_back(d, i);
        // Once enough are at hand, only nearer ones can join them.
        if (ranked.size() >= 2 * keep) {
            std::sort(ranked.begin(), ranked.end());
            ranked.resize(keep);
            limit = ranked.back().first;
        }
    }
    std::sort(ranked.begin(), ranked.end());
    if (ranked.size() > keep) ranked.resize(keep);
    for (const auto& candidate : ranked) {
        if (answer.suggestions.size() >= static_cast<size_t>(count)) break;
        const std::string full = station + (parent.empty() ? "" : parent + ".") +
                                 names[candidate.second].text + subscripts + rest;
        const bool known = std::any_of(answer.suggestions.begin(), answer.suggestions.end(),
                                       [&](const Suggestion& s) { return s.ref == full; });
        if (full != ref && !known && Resolves(full))
            answer.suggestions.push_back({full, candidate.first, false});
    }
    if (answer.suggestions.size() > static_cast<size_t>(count))
        answer.suggestions.resize(static_cast<size_t>(count));
}
