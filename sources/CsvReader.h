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
// in the input whatever its quotes, line breaks or row lengths.
class CsvReader {
public:
    CsvReader() = default;

    void SetSeparator(char separator) { m_Separator = separator; }
    char GetSeparator() const { return m_Separator; }

    // Splits len bytes of text (NUL bytes included); false for a null text with len
    // above 0, more than 2 GB or no memory. Earlier rows are replaced.
    bool Parse(const char* data, size_t len);

    size_t GetRowCount() const { return m_RowStart.empty() ? 0 : m_RowStart.size() - 1; }
    // Fields of the first row (0 without rows); later rows keep at most that many.
    size_t GetColumnCount() const { return m_Columns; }
    // Zero-terminated text of a cell (len, when given, gets its bytes); null when the row
    // or column is out of range or the text holds a NUL byte. A column within the column
    // count but past the end of the row's fields reads as "".
    const char* GetCell(size_t row, size_t column, size_t* len = nullptr) const;

private:
    struct Field {
        uint32_t Offset; // in m_Text
        uint32_t Length; // bytes, without the terminator
    };

    void Clear();
    void AddField(const char* text, size_t len);
    void SplitRow(const char* row, size_t len);

    char m_Separator = ',';
    size_t m_Columns = 0;
    std::string m_Text;             // a copy of the input holding each field's text, unquoted
                                    // and terminated, at the field's place
    const char* m_Input = nullptr;  // the input during Parse
    std::vector<Field> m_Fields;    // all rows' fields in order
    std::vector<size_t> m_RowStart; // first field of each row, then the end
};

} // namespace internal
