#pragma once

namespace internal {

// The data types of the standard OPC UA namespace 0, compiled in: each one's NodeId number
// (i=N), BrowseName and the type its supertype chain reaches first among i=1..i=29 (a
// built-in type, the abstract Number/Integer/UInteger, or Enumeration i=29).
class OpcUaNs0DataTypes {
public:
    struct Row {
        unsigned id;
        const char* name;
        unsigned reaches;
    };
    enum { RowCount = 271 };

    // The row of i=id, or null when namespace 0 has no such data type.
    static const Row* ById(unsigned id);
    // The row of a NodeId text written exactly "i=N" (no sign, blanks or leading zeros), or
    // null for any other text (also null).
    static const Row* ByNodeId(const char* nodeId);
    // The row whose BrowseName is name (case-sensitive), or null.
    static const Row* ByName(const char* name);
    static const Row* Rows(); // RowCount rows in NodeId order
};

} // namespace internal
