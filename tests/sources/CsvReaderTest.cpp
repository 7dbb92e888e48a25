/*
 * Tests CsvReader by parsing text and reading every cell back through GetCell, comparing whole row
 * tables at once. A table of split cases covers which line breaks end rows, quoting, separators at
 * the end, empty lines and rows shorter or longer than the column count. Further tests cover
 * another separator, cells that fail, reading cells out of order, parsing again on the same reader
 * and linear time on very long rows. Parse must run before GetRowCount, GetColumnCount and
 * GetCell, and a later Parse replaces all earlier rows.
 */
#include "CsvReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

typedef std::vector<std::vector<std::string>> Rows;

// Every row read through GetCell up to the column count ("<null>" for a failed cell).
Rows ReadAll(internal::CsvReader& r) {
    Rows rows;
    for (size_t i = 0; i < r.GetRowCount(); ++i) {
        rows.emplace_back();
        for (size_t c = 0; c < r.GetColumnCount(); ++c) {
            // len starts at a value no test cell has, so a length that GetCell left unwritten
            // would show up as a wrong cell text.
            size_t len = 99;
            const char* cell = r.GetCell(i, c, &len);
            // A failed cell becomes "<null>" so the tables can tell it apart from an empty field;
            // the text is built from len because cells are not read as terminated strings here.
            rows.back().push_back(cell ? std::string(cell, len) : "<null>");
        }
    }
    return rows;
}

Rows Parse(const std::string& text, char separator = ',') {
    internal::CsvReader r;
    r.SetSeparator(separator);
    // EXPECT rather than ASSERT, since the helper returns a value; a failed parse is still
    // reported and the rows read anyway.
    EXPECT_TRUE(r.Parse(text.data(), text.size()));
    return ReadAll(r);
}

struct SplitCase {
    const char* what;
    std::string text;
    Rows rows;
};

class CsvSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CsvSplit, RowsAndFields) {
    // The case's description is printed on a mismatch, so a failing row of the table can be told
    // apart.
    EXPECT_EQ(Parse(GetParam().text), GetParam().rows) << GetParam().what;
}

// The column count comes from the first row, so later rows are padded or cut to it. For example,
// in "a,b\r\nc,d\ne,f" the text holds a CR LF, so the lone LF stays inside the field "d\ne", and
// the third field "f" is cut off at the two columns.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvSplit,
    ::testing::Values(
        SplitCase{"CR LF rows, final break not a row", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        SplitCase{"no CR LF at all: LF ends rows", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        SplitCase{
            "with CR LF present a lone LF is text", "a,b\r\nc,d\ne,f", {{"a", "b"}, {"c", "d\ne"}}},
        SplitCase{"a lone CR is text", "a\rb,c\r\nd,e", {{"a\rb", "c"}, {"d", "e"}}},
        SplitCase{"quoted separator stays in the field",
                  "h1,h2\r\n\"x,y\",z",
                  {{"h1", "h2"}, {"x,y", "z"}}},
        SplitCase{
            "doubled quotes become one", "h\r\n\"say \"\"hi\"\"\"\r\n", {{"h"}, {"say \"hi\""}}},
        SplitCase{"a quoted line break stays in the field",
                  "h1,h2\r\n\"two\r\nlines\",z\r\nu,v",
                  {{"h1", "h2"}, {"two\r\nlines", "z"}, {"u", "v"}}},
        SplitCase{"a break between a closing and an opening quote ends the row",
                  "h1,h2\r\n\"a\"\r\n\"b\",c",
                  {{"h1", "h2"}, {"a", ""}, {"b", "c"}}},
        SplitCase{"a quoted last field of the file keeps its line break",
                  "h\r\n\"x\r\ny\"\r\n",
                  {{"h"}, {"x\r\ny"}}},
        SplitCase{"unbalanced quote: the field ends at the next separator",
                  "h1,h2\r\n\"abc,def\r\nx,y",
                  {{"h1", "h2"}, {"\"abc", "def"}, {"x", "y"}}},
        SplitCase{"a single quote is not unquoted", "h1,h2\r\n\",x", {{"h1", "h2"}, {"\"", "x"}}},
        SplitCase{"a separator at the end adds an empty field",
                  "a,b,\r\n1,2,\r\n",
                  {{"a", "b", ""}, {"1", "2", ""}}},
        SplitCase{"empty lines are no rows", "\r\na\r\n\r\n\r\nb\r\n\r\n", {{"a"}, {"b"}}},
        SplitCase{"short rows read empty, long rows are cut at the column count",
                  "a,b,c\r\n1\r\n1,2,3,4,5",
                  {{"a", "b", "c"}, {"1", "", ""}, {"1", "2", "3"}}},
        SplitCase{"a last row without any separator is still its own row",
                  "Name,Kind\r\nLamp,Bit\r\nEnd",
                  {{"Name", "Kind"}, {"Lamp", "Bit"}, {"End", ""}}},
        SplitCase{"empty input", "", {}}));

TEST(CsvReader, OtherSeparator) {
    // With ';' as the separator a comma is plain text, and the quotes keep "1;2" together as one
    // field.
    EXPECT_EQ(Parse("a;b,c\r\n\"1;2\";3", ';'), (Rows{{"a", "b,c"}, {"1;2", "3"}}));
}

TEST(CsvReader, CellsOutOfRangeOrHoldingNulFail) {
    // The length 12 is given because the literal holds a NUL; building the string from a plain
    // pointer would stop at it.
    const std::string text("a,b\r\nc\0d,e\r\n", 12);
    internal::CsvReader r;
    ASSERT_TRUE(r.Parse(text.data(), text.size()));
    ASSERT_EQ(r.GetRowCount(), 2u);
    // "c\0d" holds a NUL and fails; column 2 is past the two columns, row 2 is past the two rows,
    // and size_t(-1) is the largest row number.
    EXPECT_EQ(r.GetCell(1, 0), nullptr);
    EXPECT_STREQ(r.GetCell(1, 1), "e");
    EXPECT_EQ(r.GetCell(1, 2), nullptr);
    EXPECT_EQ(r.GetCell(2, 0), nullptr);
    EXPECT_EQ(r.GetCell(size_t(-1), 0), nullptr);
}

// Cells are split as far as they are read: later columns and other rows first, and the
// texts of one row stay valid while more of it is read.
TEST(CsvReader, CellsReadInAnyOrder) {
    const std::string text = "a,b,c\r\n\"x,1\",\"y\"\"\",z\r\np,q,r";
    internal::CsvReader r;
    ASSERT_TRUE(r.Parse(text.data(), text.size()));
    // The last row is read first, so rows need not be split in order.
    EXPECT_STREQ(r.GetCell(2, 2), "r");
    // The three pointers are kept while later columns of the same row are read, then checked
    // together.
    const char* first = r.GetCell(1, 0);
    const char* last = r.GetCell(1, 2);
    const char* middle = r.GetCell(1, 1);
    EXPECT_STREQ(first, "x,1");
    EXPECT_STREQ(last, "z");
    EXPECT_STREQ(middle, "y\"");
    EXPECT_STREQ(r.GetCell(0, 1), "b");
    // Reading an already split cell again gives the same text.
    EXPECT_STREQ(r.GetCell(1, 1), "y\"");
}

TEST(CsvReader, ParseReplacesEarlierRows) {
    internal::CsvReader r;
    // 12 is the length of "a,b,c\r\n1,2,3".
    ASSERT_TRUE(r.Parse("a,b,c\r\n1,2,3", 12));
    ASSERT_TRUE(r.Parse("x", 1));
    EXPECT_EQ(ReadAll(r), (Rows{{"x"}}));
    // Empty input leaves no rows and no columns.
    ASSERT_TRUE(r.Parse("", 0));
    EXPECT_EQ(r.GetRowCount(), 0u);
    EXPECT_EQ(r.GetColumnCount(), 0u);
}

// Long rows full of quotes and separators: each byte is looked at a bounded number of
// times (a search that starts over per field would not finish).
TEST(CsvReader, HugeRowsOfQuotesStayLinear) {
    // Each "\"a," opens a quote that never closes, so each field ends at the next separator and
    // keeps its quote: one million fields, plus an empty one after the final comma.
    std::string header;
    for (int i = 0; i < 1000000; ++i)
        header += "\"a,";
    internal::CsvReader r;
    ASSERT_TRUE(r.Parse(header.data(), header.size()));
    ASSERT_EQ(r.GetRowCount(), 1u);
    ASSERT_EQ(r.GetColumnCount(), 1000001u);
    EXPECT_STREQ(r.GetCell(0, 0), "\"a");
    EXPECT_STREQ(r.GetCell(0, 1000000), "");

    // Quoted stretches whose line breaks all belong to one field.
    std::string quoted = "h\r\n\"";
    // Each "x\r\n" is 3 characters, so the quoted field holds 3 × 1000000 = 3000000 characters.
    for (int i = 0; i < 1000000; ++i)
        quoted += "x\r\n";
    quoted += "\"";
    // Parse on the same reader replaces the single long row with the header and one quoted field.
    ASSERT_TRUE(r.Parse(quoted.data(), quoted.size()));
    ASSERT_EQ(r.GetRowCount(), 2u);
    size_t len = 0;
    ASSERT_NE(r.GetCell(1, 0, &len), nullptr);
    EXPECT_EQ(len, 3000000u);
}

} // namespace
