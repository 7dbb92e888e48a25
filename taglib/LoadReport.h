#pragma once

#include "TagSymbolsExport.h"

#include <string>
#include <vector>

// The kind of file element a load left out.
enum class LoadItemKind : unsigned char {
    Variable,     // a typed CODESYS Node, a UAVariable
    Object,       // a UAObject, a folder
    Type,         // a type or data-type declaration
    Row,          // a CSV data row
    Reference,    // a reference between nodes
    ArchiveEntry, // a controller or entry of a project archive
};

// What one load left out of the tree, and why: one entry per reason with a count and the
// first few examples. Loaders fill a report of their own while they run and hand it over
// only when the load succeeds, so a failed load leaves the previous report as it was.
// Entries keep the order in which their reasons first occurred.
class TAGSYMBOLS_EXPORT LoadReport {
public:
    enum { MaxExamples = 5 };

    // A reason a loader gives: a short stable identifier ("empty-type"), the kind of
    // element, and one English sentence. Loaders keep them as static constants; entries
    // are matched by address, so each reason is one object.
    struct Reason {
        const char* id;
        LoadItemKind kind;
        const char* text;
    };
    // One element left out: its name or NodeId (UTF-8) and where the parser saw it (line
    // and column from 1, 0 when unknown).
    struct Example {
        std::string name;
        int line = 0;
        int column = 0;
    };
    struct Entry {
        const Reason* reason = nullptr;
        unsigned long long count = 0;
        std::vector<Example> examples; // at most MaxExamples, the first ones met
    };

    // Counts count elements left out for reason; name (null: no example), line and column
    // describe the first of them. A null reason or a count of 0 is ignored.
    void Add(const Reason* reason, const char* name = nullptr, int line = 0, int column = 0,
             unsigned long long count = 1);
    void Add(const Reason* reason, const std::string& name, int line = 0, int column = 0,
             unsigned long long count = 1) {
        Add(reason, name.c_str(), line, column, count);
    }
    // Whether an Add for reason would keep its example (fewer than MaxExamples so far), so
    // that a loader makes the example's text only when it is kept.
    bool WantsExample(const Reason* reason) const;
    // Adds every entry of other (counts summed, examples up to MaxExamples).
    void Merge(const LoadReport& other);
    void Clear();

    bool Empty() const { return m_Entries.empty(); }
    const std::vector<Entry>& Entries() const { return m_Entries; }
    // Elements counted for reason (matched by its id); 0 when absent.
    unsigned long long Count(const char* reasonId) const;
    unsigned long long Count(LoadItemKind kind) const; // summed over the reasons of a kind
    unsigned long long Total() const;                  // everything counted
    // "variable", "object", "type", "row", "reference" or "archive entry".
    static const char* KindName(LoadItemKind kind);
    // "1 variable", "18 variables", "2 archive entries": a count with its kind.
    static std::string CountText(unsigned long long count, LoadItemKind kind);
    // "Application.GVL.fb (line 40, column 8)": the name ("(no name)" when empty) and the
    // place as far as it is known.
    static std::string ExampleText(const Example& example);

private:
    Entry* Find(const Reason* reason);
    std::vector<Entry> m_Entries;
};
