#pragma once

// Synthetic OPC UA CSV tag lists for benchmarks and tools, in either layout: a tag table
// (Identifiers, Address, Type, Format, MinVal, MaxVal, Comment) with scalar and array
// types and quoted comments, or a plain list of names and BIT/WORD types. Rows end with
// CR LF.

#include <string>

struct CsvListShape {
    int rows = 1000;      // tag rows after the header
    bool tagTable = true; // tag-table layout, else the plain two-column list
    char separator = ','; // field separator
    int arrayEvery = 10;  // tag table: every n-th row has an ARRAY type (0: none)
    int commentEvery = 4; // tag table: every n-th row has a quoted comment (0: none)
};

inline std::string GenerateCsvList(const CsvListShape& shape) {
    static const char* const kTypes[] = {"BOOL", "WORD", "DWORD", "INT", "DINT", "REAL"};
    static const char* const kArrays[] = {"ARRAY[0..9] OF INT", "ARRAY[1..4,0..3] OF REAL",
                                          "ARRAY[0..99] OF WORD"};
    const std::string sep(1, shape.separator);
    const int rows = shape.rows > 0 ? shape.rows : 0;
    std::string s;
    s.reserve(size_t(rows) * (shape.tagTable ? 64 : 24) + 128);
    if (!shape.tagTable) {
        s += "Name" + sep + "Type\r\n";
        for (int i = 0; i < rows; ++i) {
            s += "HMI_Tag_" + std::to_string(i) + sep;
            s += (i % 3 == 0) ? "BIT" : "WORD";
            s += "\r\n";
        }
        return s;
    }
    s += "Identifiers" + sep + "Address" + sep + "Type" + sep + "Format" + sep + "MinVal" + sep +
         "MaxVal" + sep + "Comment\r\n";
    for (int i = 0; i < rows; ++i) {
        const char* type = kTypes[i % 6];
        if (shape.arrayEvery > 0 && i % shape.arrayEvery == shape.arrayEvery - 1)
            type = kArrays[(i / shape.arrayEvery) % 3];
        s += "Line" + std::to_string(i / 500) + "_Tag" + std::to_string(i) + sep;
        s += "%MW" + std::to_string(i * 2) + sep;
        s += type;
        s += sep + "DEC" + sep + "0" + sep + "1000" + sep;
        if (shape.commentEvery > 0 && i % shape.commentEvery == 0)
            s += "\"Set point " + std::to_string(i) + sep + " in \"\"mm\"\"\"";
        s += "\r\n";
    }
    return s;
}
