#pragma once

#include <string>
#include <vector>

class ExportTable;

// What changed between the rows two sources export, keyed by reference text: rows only
// in the old table were removed, rows only in the new one added, rows in both with
// other texts changed (naming the columns). A removed and an added row are one renamed
// row when each is the only candidate of the other: with an identity (a node
// identifier, or a direct address with its offsets and the type) candidates share it;
// rows without one are candidates when they have the same parent, subscripts and type
// and names at most two edits apart.
class TagDiff {
public:
    enum class Change { Removed, Renamed, Changed, Added };
    // What identifies a row besides its reference.
    enum class Identity {
        None,          // nothing: names only
        Address,       // the address column (an OPC UA node identifier)
        DirectAddress, // address, byte and bit offset, base type and type, when the address is set
    };
    struct Difference {
        Change change = Change::Changed;
        size_t oldRow = 0;        // in the old table (not for added)
        size_t newRow = 0;        // in the new table (not for removed)
        std::vector<int> columns; // columns whose texts differ (changed, renamed)
    };

    // Compares the tables, which must come from the same export settings. maxComparisons
    // bounds the name comparisons of the rename search; past it the remaining rows stay
    // removed and added and RenamesCut() is true.
    void Compare(const ExportTable& older, const ExportTable& newer, Identity identity,
                 unsigned long long maxComparisons = 20000000);
    // Removed, renamed, changed, then added rows; each group in its table's order.
    const std::vector<Difference>& Differences() const { return m_Differences; }
    size_t Count(Change change) const { return m_Counts[static_cast<int>(change)]; }
    bool RenamesCut() const { return m_Cut; }
    // "removed", "renamed", "changed", "added".
    static const char* ChangeName(Change change);
    // Part of reference before its last component ("" for a top-level name).
    static std::string Parent(const std::string& reference);
    // The subscripts ending the last component of reference ("[3]", or "").
    static std::string LastSubscripts(const std::string& reference);

private:
    void PairRenames(const ExportTable& older, const ExportTable& newer, Identity identity,
                     std::vector<size_t>& removed, std::vector<size_t>& added,
                     unsigned long long maxComparisons);
    std::vector<int> ChangedColumns(const ExportTable& older, size_t oldRow,
                                    const ExportTable& newer, size_t newRow, bool renamed) const;

    std::vector<Difference> m_Differences;
    size_t m_Counts[4] = {0, 0, 0, 0};
    bool m_Cut = false;
};
