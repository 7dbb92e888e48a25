/*
 * Tallies the file elements a load left out, one entry per reason object matched by its address,
 * each with a count and at most MaxExamples examples. Add and Merge both go through Find, which
 * appends an entry the first time a reason appears, so entries keep first-seen order and never
 * hold a null reason. Count, Total and the text helpers only read the entries. WantsExample lets a
 * caller skip building an example's text once that reason's examples are full.
 */
#include "LoadReport.h"

#include <cstring>

LoadReport::Entry* LoadReport::Find(const Reason* reason) {
    // A handful of reasons per load: a linear scan by address beats any map.
    for (Entry& e : m_Entries)
        if (e.reason == reason) return &e;
    // Not found: a new entry with count 0 is appended, so Find never returns null and the caller
    // adds to it at once.
    m_Entries.emplace_back();
    m_Entries.back().reason = reason;
    return &m_Entries.back();
}

void LoadReport::Add(const Reason* reason, const char* name, int line, int column,
                     unsigned long long count) {
    // Returning here keeps null reasons out of every entry, which Count relies on when it reads
    // e.reason->id and e.reason->kind.
    if (!reason || !count) return;
    Entry* e = Find(reason);
    e->count += count;
    if (name && e->examples.size() < MaxExamples) e->examples.push_back({name, line, column});
}

bool LoadReport::WantsExample(const Reason* reason) const {
    for (const Entry& e : m_Entries)
        if (e.reason == reason) return e.examples.size() < MaxExamples;
    // An unseen non-null reason would get a fresh entry with room for examples; only a null
    // reason, which Add ignores, wants none.
    return reason != nullptr;
}

void LoadReport::Merge(const LoadReport& other) {
    // Merging a report into itself returns at once; otherwise every count would double.
    if (&other == this) return;
    for (const Entry& from : other.m_Entries) {
        Entry* e = Find(from.reason);
        e->count += from.count;
        for (const Example& x : from.examples) {
            if (e->examples.size() >= MaxExamples) break;
            e->examples.push_back(x);
        }
    }
}

void LoadReport::Clear() { m_Entries.clear(); }

unsigned long long LoadReport::Count(const char* reasonId) const {
    unsigned long long n = 0;
    if (!reasonId) return 0;
    for (const Entry& e : m_Entries)
        if (std::strcmp(e.reason->id, reasonId) == 0) n += e.count;
    return n;
}

unsigned long long LoadReport::Count(LoadItemKind kind) const {
    unsigned long long n = 0;
    for (const Entry& e : m_Entries)
        if (e.reason->kind == kind) n += e.count;
    return n;
}

unsigned long long LoadReport::Total() const {
    unsigned long long n = 0;
    for (const Entry& e : m_Entries) n += e.count;
    return n;
}

const char* LoadReport::KindName(LoadItemKind kind) {
    switch (kind) {
    case LoadItemKind::Variable: return "variable";
    case LoadItemKind::Object: return "object";
    case LoadItemKind::Type: return "type";
    case LoadItemKind::Row: return "row";
    case LoadItemKind::Reference: return "reference";
    case LoadItemKind::ArchiveEntry: return "archive entry";
    }
    return "element";
}

std::string LoadReport::CountText(unsigned long long count, LoadItemKind kind) {
    std::string text = std::to_string(count) + " " + KindName(kind);
    if (count != 1) {
        // 2 gives "2 archive entries" because the final y becomes ies; every other kind adds s,
        // and a count of 1 stays singular.
        if (kind == LoadItemKind::ArchiveEntry)
            text.replace(text.size() - 1, 1, "ies");
        else
            text += 's';
    }
    return text;
}

std::string LoadReport::ExampleText(const Example& example) {
    std::string text = example.name.empty() ? "(no name)" : example.name;
    if (example.line > 0) {
        text += " (line " + std::to_string(example.line);
        if (example.column > 0) text += ", column " + std::to_string(example.column);
        text += ')';
    }
    return text;
}
