/*
 * Finds what changed between two exported tag tables. Compare matches rows by reference text and
 * sorts them into changed rows, rows only in the old table and rows only in the new one.
 * PairRenames then makes a removed and an added row one renamed row when each is the other's only
 * candidate, and shrinks both lists in place. Candidates are compared only within a bucket that
 * shares their search key, and a comparison budget sets m_Cut when a bucket is skipped. Results
 * are reordered into removed, renamed, changed and added rows, then counted per kind.
 */
#include "TagDiff.h"

#include "ExportTable.h"
#include "NameDistance.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace {

// Names may differ by this many edits in a rename found by names.
const int kRenameEdits = 2;

// The place of the last '.' outside subscripts; npos when there is none.
size_t LastDot(const std::string& reference) {
    // Brackets raise the depth, so a '.' inside a subscript is skipped: for "a[b.c].d" the answer
    // is 6, the dot before "d".
    int depth = 0;
    size_t dot = std::string::npos;
    for (size_t i = 0; i < reference.size(); ++i) {
        const char c = reference[i];
        if (c == '[')
            ++depth;
        else if (c == ']' && depth > 0)
            --depth;
        else if (c == '.' && depth == 0)
            dot = i;
    }
    return dot;
}

// What a removed or added row brings to the rename search.
struct Candidate {
    size_t row = 0;    // in its table
    std::string name;  // the name column
    std::string group; // parent, subscripts and type: rows without identity pair within one
    std::string key;   // identity; "" for none
    int matches = 0;   // candidates on the other side
    size_t match = 0;  // the last of them (its place in the other side's list)
};

// Builds the search facts of one row: an identity when its address is set, otherwise a group
// within which names are compared.
Candidate Describe(const ExportTable& table, size_t row, TagDiff::Identity identity) {
    const std::vector<std::string> f = table.Fields(row);
    // A column the table lacks reads as an empty text, so settings without an address column fall
    // to the group case.
    auto field = [&](const char* name) -> const std::string& {
        static const std::string none;
        const int at = table.Column(name);
        return at >= 0 ? f[static_cast<size_t>(at)] : none;
    };
    Candidate c;
    c.row = row;
    c.name = field("name");
    // The NUL separators keep neighbouring fields apart, so "ab"+"c" and "a"+"bc" give different
    // keys.
    const std::string type = field("baseType") + '\0' + field("type");
    const std::string& address = field("address");
    if (identity == TagDiff::Identity::Address && !address.empty()) {
        c.key = address;
    } else if (identity == TagDiff::Identity::DirectAddress && !address.empty()) {
        c.key = address + '\0' + field("byteOffset") + '\0' + field("bitOffset") + '\0' + type;
    } else {
        // Column 0 is the reference. A row with an empty address gets a group even when an
        // identity was asked for.
        const std::string reference = f[0];
        c.group =
            TagDiff::Parent(reference) + '\0' + TagDiff::LastSubscripts(reference) + '\0' + type;
    }
    return c;
}

// Identity keys start with '\2' and group keys with '\1', so an address that equals some group
// text never shares a bucket with it.
const char kIdentity = '\2';

// Rows with one search key are candidates of each other: by identity, or by name
// within a group.
std::string SearchKey(const Candidate& c) {
    return c.key.empty() ? '\1' + c.group : kIdentity + c.key;
}

} // namespace

const char* TagDiff::ChangeName(Change change) {
    switch (change) {
    case Change::Removed:
        return "removed";
    case Change::Renamed:
        return "renamed";
    case Change::Added:
        return "added";
    default:
        return "changed";
    }
}

std::string TagDiff::Parent(const std::string& reference) {
    const size_t dot = LastDot(reference);
    // "a[1].b" gives "a[1]" and "a" gives "".
    return dot == std::string::npos ? std::string() : reference.substr(0, dot);
}

std::string TagDiff::LastSubscripts(const std::string& reference) {
    // Only a last component ending in ']' has subscripts: "a.b[3]" gives "[3]" and "a[1].b" gives
    // "". "a[1][2]" gives "[1][2]" because the search starts after the last dot.
    if (reference.empty() || reference.back() != ']') return std::string();
    const size_t dot = LastDot(reference);
    const size_t open = reference.find('[', dot == std::string::npos ? 0 : dot + 1);
    return open == std::string::npos ? std::string() : reference.substr(open);
}

std::vector<int> TagDiff::ChangedColumns(const ExportTable& older, size_t oldRow,
                                         const ExportTable& newer, size_t newRow,
                                         bool renamed) const {
    const std::vector<std::string> a = older.Fields(oldRow), b = newer.Fields(newRow);
    const std::vector<std::string>& columns = older.Columns();
    std::vector<int> changed;
    const int address = older.Column("address");
    // Column 0, the reference, is skipped: it is equal for rows paired by reference and differs
    // for renamed rows by definition. Column names come from the old table, so both tables must
    // share one layout.
    for (size_t i = 1; i < columns.size() && i < a.size() && i < b.size(); ++i) {
        // The base type's name follows its code; a rename changes the name, and a
        // symbolic address that spells the reference follows it.
        if (a[i] == b[i] || columns[i] == "baseTypeName" || (renamed && columns[i] == "name"))
            continue;
        // A symbolic address that equals the reference in both rows follows the rename and is not
        // a change of its own.
        if (renamed && static_cast<int>(i) == address && a[i] == a[0] && b[i] == b[0]) continue;
        changed.push_back(static_cast<int>(i));
    }
    return changed;
}

void TagDiff::PairRenames(const ExportTable& older, const ExportTable& newer, Identity identity,
                          std::vector<size_t>& removed, std::vector<size_t>& added,
                          unsigned long long maxComparisons) {
    std::vector<Candidate> gone, come;
    gone.reserve(removed.size());
    come.reserve(added.size());
    for (const size_t row : removed)
        gone.push_back(Describe(older, row, identity));
    for (const size_t row : added)
        come.push_back(Describe(newer, row, identity));

    // Rows of either side by identity and by group.
    std::unordered_map<std::string, std::vector<size_t>> goneBy, comeBy;
    // Rows are compared only within one bucket, so the work grows with bucket sizes rather than
    // with all removed rows times all added rows.
    for (size_t i = 0; i < gone.size(); ++i)
        goneBy[SearchKey(gone[i])].push_back(i);
    for (size_t i = 0; i < come.size(); ++i)
        comeBy[SearchKey(come[i])].push_back(i);

    unsigned long long comparisons = 0;
    for (const auto& entry : goneBy) {
        const auto other = comeBy.find(entry.first);
        if (other == comeBy.end()) continue;
        const std::vector<size_t>& g = entry.second;
        const std::vector<size_t>& c = other->second;
        // Identity buckets need neither name comparisons nor budget. match keeps the first row of
        // the other side, and it matters only when matches ends at 1.
        if (entry.first[0] == kIdentity) {
            // One identity: every row of one side is a candidate of every row of the other.
            for (const size_t i : g) {
                gone[i].matches += static_cast<int>(c.size());
                gone[i].match = c[0];
            }
            for (const size_t j : c) {
                come[j].matches += static_cast<int>(g.size());
                come[j].match = g[0];
            }
            continue;
        }
        // A bucket too large for the remaining budget is skipped whole, while later and smaller
        // buckets may still fit. Which buckets are skipped follows the map's iteration order.
        if (comparisons + g.size() * c.size() > maxComparisons) {
            m_Cut = true;
            continue;
        }
        comparisons += g.size() * c.size();
        // "spd" and "speed" are two inserts apart and so are candidates. A row with two candidates
        // ends with matches 2 and is not paired.
        for (const size_t i : g)
            for (const size_t j : c)
                if (NameDistance::Between(gone[i].name, come[j].name, kRenameEdits, false) <=
                    kRenameEdits) {
                    ++gone[i].matches;
                    gone[i].match = j;
                    ++come[j].matches;
                    come[j].match = i;
                }
    }

    std::vector<bool> paired(come.size(), false);
    std::vector<size_t> stillRemoved;
    for (size_t i = 0; i < gone.size(); ++i) {
        const size_t j = gone[i].match;
        // Both counts must be 1 and must point at each other. match starts at 0, but a matches of
        // 0 fails the test before match is used.
        if (gone[i].matches == 1 && come[j].matches == 1 && come[j].match == i) {
            Difference d;
            d.change = Change::Renamed;
            d.oldRow = gone[i].row;
            d.newRow = come[j].row;
            d.columns = ChangedColumns(older, d.oldRow, newer, d.newRow, true);
            m_Differences.push_back(std::move(d));
            paired[j] = true;
        } else {
            stillRemoved.push_back(gone[i].row);
        }
    }
    // removed and added keep only the unpaired rows, in their original order.
    removed.swap(stillRemoved);
    std::vector<size_t> stillAdded;
    for (size_t j = 0; j < come.size(); ++j)
        if (!paired[j]) stillAdded.push_back(come[j].row);
    added.swap(stillAdded);
}

void TagDiff::Compare(const ExportTable& older, const ExportTable& newer, Identity identity,
                      unsigned long long maxComparisons) {
    m_Differences.clear();
    std::fill(std::begin(m_Counts), std::end(m_Counts), 0);
    m_Cut = false;

    std::vector<size_t> removed, added;
    std::vector<Difference> changed;
    // kept marks the new rows reached by reference, and the rest are the added ones.
    std::vector<bool> kept(newer.Rows(), false);
    for (size_t i = 0; i < older.Rows(); ++i) {
        const size_t j = newer.Find(older.Reference(i));
        // Find returns Rows() for a reference the new table does not have.
        if (j == newer.Rows()) {
            removed.push_back(i);
            continue;
        }
        kept[j] = true;
        // Equal records skip the column walk. Unequal records that differ only in baseTypeName
        // give no columns and are not reported.
        if (older.Record(i) == newer.Record(j)) continue;
        Difference d;
        d.oldRow = i;
        d.newRow = j;
        d.columns = ChangedColumns(older, i, newer, j, false);
        if (!d.columns.empty()) changed.push_back(std::move(d));
    }
    for (size_t j = 0; j < newer.Rows(); ++j)
        if (!kept[j]) added.push_back(j);

    // Removed rows first, then the renamed ones PairRenames appends.
    const size_t before = m_Differences.size();
    std::vector<Difference> renamed;
    // m_Differences was cleared, so before is 0 and everything PairRenames appends is renamed
    // rows. They are moved out so the removed rows can go ahead of them.
    PairRenames(older, newer, identity, removed, added, maxComparisons);
    renamed.assign(std::make_move_iterator(m_Differences.begin() + static_cast<long>(before)),
                   std::make_move_iterator(m_Differences.end()));
    m_Differences.resize(before);
    for (const size_t i : removed) {
        Difference d;
        d.change = Change::Removed;
        d.oldRow = i;
        m_Differences.push_back(d);
    }
    for (Difference& d : renamed)
        m_Differences.push_back(std::move(d));
    for (Difference& d : changed)
        m_Differences.push_back(std::move(d));
    for (const size_t j : added) {
        Difference d;
        d.change = Change::Added;
        d.newRow = j;
        m_Differences.push_back(d);
    }
    // Each Change value indexes m_Counts, which has one slot per enumerator.
    for (const Difference& d : m_Differences)
        ++m_Counts[static_cast<int>(d.change)];
}
