/*
 * Keeps the namespace-0 data-type rows in a constant array built from an included table, and
 * answers three lookups over it. A lookup by number uses binary search, a lookup by "i=N" text
 * parses the text strictly and then searches by number, and a lookup by name scans every row.
 * Compile-time checks keep the row count at RowCount and the ids strictly ascending, which the
 * binary search depends on.
 */
#include "OpcUaNs0DataTypes.h"

#include <algorithm>
#include <cstring>

namespace internal {

namespace {

constexpr OpcUaNs0DataTypes::Row kRows[] = {
#include "OpcUaNs0DataTypesTable.inc"
};

constexpr bool SortedById() {
    for (unsigned i = 1; i < sizeof kRows / sizeof kRows[0]; ++i)
        if (kRows[i - 1].id >= kRows[i].id) return false;
    return true;
}

static_assert(sizeof kRows / sizeof kRows[0] == OpcUaNs0DataTypes::RowCount,
              "the namespace-0 list has 271 data types");
static_assert(SortedById(), "ById searches the rows by NodeId number");

} // namespace

const OpcUaNs0DataTypes::Row* OpcUaNs0DataTypes::Rows() {
    return kRows;
}

const OpcUaNs0DataTypes::Row* OpcUaNs0DataTypes::ById(unsigned id) {
    const Row* end = kRows + RowCount;
    const Row* it =
        std::lower_bound(kRows, end, id, [](const Row& r, unsigned v) { return r.id < v; });
    // lower_bound yields the first row whose id is not below id; the equality test turns a number
    // that falls between rows into null.
    return it != end && it->id == id ? it : nullptr;
}

const OpcUaNs0DataTypes::Row* OpcUaNs0DataTypes::ByNodeId(const char* nodeId) {
    if (!nodeId || nodeId[0] != 'i' || nodeId[1] != '=') return nullptr;
    const char* p = nodeId + 2;
    // A first digit of 1 to 9 rejects "i=", "i=0" and leading zeros such as "i=007".
    if (*p < '1' || *p > '9') return nullptr;
    unsigned long id = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        id = id * 10 + unsigned(*p - '0');
        // The cap stops the value from growing on long digit runs; a number above it can never
        // match a row.
        if (id > 0xFFFFFFu) return nullptr;
    }
    // Trailing characters make the whole text fail, so "i=12x" gives null.
    return *p == '\0' ? ById(unsigned(id)) : nullptr;
}

const OpcUaNs0DataTypes::Row* OpcUaNs0DataTypes::ByName(const char* name) {
    if (!name) return nullptr;
    // Asked once per undeclared type name of a load: a scan of the few hundred rows is enough.
    for (const Row& r : kRows)
        if (std::strcmp(r.name, name) == 0) return &r;
    return nullptr;
}

} // namespace internal
