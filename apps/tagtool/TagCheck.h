#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CTagHandle;
class CTagNode;

// Answers whether the tag references of an HMI project resolve in a loaded source, and
// for one that does not, which references it may have meant: first the one a rename
// leads to, then the close names among the children of the deepest part of its path
// that resolves, each completed with the rest of the reference and kept only when the
// result resolves.
class TagCheck {
public:
    struct Suggestion {
        std::string ref;
        int distance = 0;     // edits from the name that did not resolve
        bool renamed = false; // the reference a rename leads to
    };
    struct Answer {
        CTagNode* node = nullptr; // null when the reference does not resolve
        int bit = -1;             // the bit of a resolved reference, -1 for none
        std::string reason;       // why it does not resolve
        std::vector<Suggestion> suggestions;
    };

    explicit TagCheck(CTagHandle& handle) : m_Handle(handle) {}
    // Renames found between an earlier source and this one: old reference, new reference.
    // A reference starting with an old one (up to a '.' or '[') is led to the new one.
    void SetRenames(const std::vector<std::pair<std::string, std::string>>& renames);
    // Looks ref up (the subscripts of its path stay set in the tree, as lookup leaves
    // them); when it does not resolve, why, and up to suggestions suggestions.
    Answer Check(const std::string& ref, int suggestions);

private:
    bool Resolves(const std::string& ref);
    // A child's name with its length in characters (names far longer or shorter than
    // the one that failed are passed over without comparing them).
    struct Name {
        CTagNode* node = nullptr;
        std::string text;
        int length = 0;
    };
    const std::vector<Name>& ChildNames(CTagNode* parent);
    void Explain(const std::string& ref, int count, Answer& answer);

    CTagHandle& m_Handle;
    std::unordered_map<std::string, std::string> m_Renames; // old stem -> new stem
    std::unordered_map<CTagNode*, std::vector<Name>> m_Children;
};
