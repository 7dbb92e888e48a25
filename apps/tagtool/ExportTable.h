#pragma once

#include <string>
#include <string_view>
#include <vector>

class CTagHandle;
class CTagNode;

// The rows `export` gives for a walk of a loaded source, kept as the exporter's CSV text
// and read back: the column names, and per row its record and its reference. What two
// tables hold can then be compared as text, column by column, with the export's own
// rendering of every value.
class ExportTable {
public:
    // Exports nodes of handle (CSV; direct offsets and element rows as asked) into this
    // table, replacing what it held. Element rows beyond maxRows are refused: false, the
    // table is empty and TooManyRows() is true. Rows whose reference repeats an earlier
    // row's are left out (counted by Repeated()).
    bool Fill(CTagHandle& handle, const std::vector<CTagNode*>& nodes, bool direct, bool elements,
              unsigned long long maxRows);
    bool TooManyRows() const { return m_TooMany; }

    // The header's column names.
    const std::vector<std::string>& Columns() const { return m_Columns; }
    // Where a column is; -1 when the header has no such column.
    int Column(const std::string& name) const;
    size_t Rows() const { return m_Rows.size(); }
    // The record text of a row (without its CR LF): equal texts are equal rows.
    std::string_view Record(size_t row) const;
    // The reference of a row, unquoted.
    std::string_view Reference(size_t row) const;
    // The row whose reference is reference; Rows() when there is none.
    size_t Find(std::string_view reference) const;
    // The fields of a row, unquoted; as many as the header has columns.
    std::vector<std::string> Fields(size_t row) const;
    // Rows the exporter left out (names that do not look up again).
    unsigned long long LeftOut() const { return m_LeftOut; }
    // Rows left out here because their reference was an earlier row's.
    unsigned long long Repeated() const { return m_Repeated; }

    // Splits one RFC 4180 record at text[at] (CR LF at its end, quotes only around whole
    // fields, doubled inside): its fields (unquoted) into fields when not null; at moves
    // past the record. false when the record is malformed.
    static bool ReadRecord(const std::string& text, size_t& at, std::vector<std::string>* fields);

private:
    struct Row {
        size_t begin = 0; // record text in m_Text
        size_t size = 0;
        size_t keyBegin = 0; // reference: in m_Text, or in m_Keys when quoted
        size_t keySize = 0;
        bool quotedKey = false;
    };
    std::string m_Text;
    std::string m_Keys; // unquoted references of rows whose reference field is quoted
    std::vector<std::string> m_Columns;
    std::vector<Row> m_Rows;
    // Open addressing over the references: row + 1 per slot, 0 for an empty slot.
    std::vector<unsigned> m_Slots;
    size_t Slot(std::string_view reference) const; // where reference is or would go
    unsigned long long m_LeftOut = 0;
    unsigned long long m_Repeated = 0;
    bool m_TooMany = false;
};
