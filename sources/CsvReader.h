#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace internal {

// Rows and fields of a CSV tag list held in memory.
//
// Rows end with CR LF; a file without any CR LF ends its rows with LF instead. A line
// break stays inside a field when the text between the surrounding separators is
// quoted ("...") and the break does not stand between a closing and an opening quote.
// A field that begins with a quote ends at the first quote followed by the separator
// (or, without such a pair, at the end of a row that ends with a quote); a quoted field
// loses its enclosing quotes and each doubled quote inside becomes one. A separator at
// the end of a row adds one empty field; an empty line is no row. Splitting is linear
// in the input whatever its quotes, line breaks or row lengths, and memory beyond the
// text is a few bytes per row plus the row being read.
class CsvReader {
public:
    // Why the last GetCell gave null.
    enum class CellFault { None, Missing, NulByte, NoMemory };

    CsvReader() = default;

    void SetSeparator(char separator) { m_Separator = separator; }
    char GetSeparator() const { return m_Separator; }

    // Finds the rows of len bytes of text (NUL bytes included) and splits the first; the
    // text is not copied and must stay unchanged while cells are read. False for a null
    // text with len above 0, more than 2 GB or no memory. Earlier rows are replaced.
    bool Parse(const char* data, size_t len);

    size_t GetRowCount() const { return m_Rows.size(); }
    // Fields of the first row (0 without rows); later rows keep at most that many.
    size_t GetColumnCount() const { return m_Columns; }
    // Zero-terminated text of a cell (len, when given, gets its bytes), valid until a cell
    // of another row is read; null when the row or column is out of range, the text holds
    // a NUL byte or there is no memory. A column within the column count but past the end
    // of the row's fields reads as "". Rows are split as far as their cells are read, so
    // reading them in order splits each once.
    const char* GetCell(size_t row, size_t column, size_t* len = nullptr);
    // Why the last GetCell gave null: Missing (row or column out of range), NulByte or
    // NoMemory; None after a cell was read.
    CellFault GetCellFault() const { return m_Fault; }
    // Line (from 1) on which the row begins, counting LF bytes before it (the empty lines
    // left out included); 0 for a row out of range. Asking for rows in order reads the
    // text once.
    int GetLine(size_t row);

private:
    struct Span {
        uint32_t Begin; // offset of the first byte
        uint32_t End;   // offset after the last byte
    };

    void Clear();
    bool SplitRow(size_t row, size_t need);
    void AddField(const char* text, size_t len);

    char m_Separator = ',';
    const char* m_Data = nullptr; // the text of the last Parse
    size_t m_Columns = 0;
    std::vector<Span> m_Rows;         // each row's bytes in m_Data, empty lines left out
    size_t m_Split = size_t(-1);      // the row m_Fields holds (all or its first fields)
    const char* m_SplitPos = nullptr; // where splitting that row goes on
    bool m_SplitDone = false;         // no field of that row is left
    const char* m_Pair = nullptr;     // first quote-and-separator pair from m_PairFrom on
    const char* m_PairFrom = nullptr;
    std::string m_RowText;      // that row's field texts, unquoted and each terminated
    std::vector<Span> m_Fields; // that row's fields in m_RowText
    CellFault m_Fault = CellFault::None;
    size_t m_LinePos = 0; // GetLine: offset up to which line feeds are counted
    int m_Line = 1;       // line at m_LinePos
};

} // namespace internal
