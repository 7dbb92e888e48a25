// CSV tag lists for the OPC UA source: a tag table with named columns, whose tags get
// ByteString node ids made from their row number, or a plain list of names and bit or
// word types, whose tags get String node ids below the data provider's path.
#include "CTagHandleOpcUa.h"

#include "AnsiPath.h"
#include "AsciiCase.h"
#include "CsvReader.h"
#include "LoadReport.h"
#include "OpcUaKeywords.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

namespace internal {
namespace opcuacsv {

using namespace opcuakw;
const int kColumns = kComment - kIdentifiers + 1;

const char* Kw(int k) {
    return CTagHandleOpcUa::Symbol[k];
}

// Case-insensitive compare that folds ASCII letters only, whatever the host's locale.
bool SameText(const char* a, const char* b) {
    return AsciiCase::Compare(a, b) == 0;
}

struct TagType {
    unsigned char code;
    const wchar_t* text;
};

// The tag-table type names BOOL, WORD, DWORD, INT, DINT, REAL in keyword order.
const TagType kTableTypes[] = {
    {TAG_BOOL, L"Boolean"}, {TAG_UINT, L"UInt16"}, {TAG_UDINT, L"UInt32"},
    {TAG_INT, L"Int16"},    {TAG_DINT, L"Int32"},  {TAG_REAL, L"Float"},
};
const TagType kPlainBit = {TAG_BOOL, L"Boolean"};
const TagType kPlainWord = {TAG_UINT, L"UInt16"};

// Type of a tag-table type name; null for a name outside the table.
const TagType* TableType(const char* name) {
    for (int k = kBool; k <= kReal; ++k)
        if (SameText(name, Kw(k))) return &kTableTypes[k - kBool];
    return nullptr;
}

// Why a row gives no tag (each row is counted once, under the first reason met).
const LoadReport::Reason kMissingCell = {
    "csv-missing-cell", LoadItemKind::Row,
    "The row lacks a cell it needs: its type is empty, or the header has no column for it."};
const LoadReport::Reason kNulByte = {"csv-nul-byte", LoadItemKind::Row,
                                     "A cell the row needs holds a NUL byte."};
const LoadReport::Reason kUnknownType = {
    "csv-unknown-type", LoadItemKind::Row,
    "The row's type is none of BOOL, WORD, DWORD, INT, DINT and REAL (nor an ARRAY of one)."};
const LoadReport::Reason kBadArray = {
    "csv-bad-array", LoadItemKind::Row,
    "The row's ARRAY declaration cannot be read: it needs up to three bounds in brackets "
    "([0..9] or [10]), then \" OF \" and the element type."};
const LoadReport::Reason kNoName = {"csv-no-name", LoadItemKind::Row,
                                    "The row's name cell is empty."};
const LoadReport::Reason kBadName = {
    "csv-bad-name", LoadItemKind::Row,
    "The row's name is longer than 256 characters or does not convert from the file's code "
    "page."};
const LoadReport::Reason kMerged = {
    "csv-merged-row", LoadItemKind::Row,
    "An earlier row has the same name (letter case aside): both are one tag, which has this "
    "row's type and node id."};
const LoadReport::Reason kNodeLimit = {"csv-node-limit", LoadItemKind::Row,
                                       "The load reached the most nodes one load may place."};
const LoadReport::Reason kNoMemory = {"csv-no-memory", LoadItemKind::Row,
                                      "There was no memory left for the row."};

// Reads a tag-table type text, plain (INT) or an array (ARRAY[0..9] OF INT, up to three
// dimensions), into tag's type and bounds. Null when the row can be used, else why not.
const LoadReport::Reason* ReadTableType(const char* text, CTagHandleOpcUa::UaTag_* tag) {
    tag->DimCount = 0;
    if (!*text) return &kMissingCell;
    const char* array = std::strstr(text, "ARRAY");
    const char* name = text;
    bool wellFormed = true; // the element type stands after "] OF "
    if (array) {
        const char* open = std::strchr(array + 5, '[');
        if (!open || open[1] == 0) return &kBadArray;
        const char* close = std::strchr(open + 2, ']');
        if (!close) return &kBadArray;
        u16 count[3], upper[3], lower[3];
        int dims =
            CTagLib::CheckDimensionM(int(close - open + 1), open, 3, nullptr, count, upper, lower);
        if (dims < 1) return &kBadArray;
        for (int i = 0; i < dims; ++i) {
            // [0] and reversed ranges such as [5..2] would wrap the 16-bit bounds.
            if (count[i] == 0 || upper[i] < lower[i] ||
                int(upper[i]) - int(lower[i]) + 1 != int(count[i]))
                return &kBadArray;
            tag->Lower[i] = lower[i];
            tag->Upper[i] = upper[i];
        }
        tag->DimCount = static_cast<unsigned char>(dims);
        // The element type follows "] OF " (the five characters are skipped, not read).
        if (std::strlen(close) < 5) return &kBadArray;
        wellFormed = std::strncmp(close, "] OF ", 5) == 0;
        name = close + 5;
    }
    const TagType* type = TableType(name);
    if (!type) return wellFormed ? &kUnknownType : &kBadArray;
    tag->BaseType = type->code;
    tag->TypeText = type->text;
    return nullptr;
}

// A row's name as a report example: UTF-8 from the file's code page, long names cut.
std::string ExampleName(const char* name) {
    const size_t kRoom = 120;
    if (!name) return std::string();
    const size_t n = strnlen(name, kRoom + 1);
    const std::string part(name, n > kRoom ? kRoom : n);
    const char* utf8 = CTagLib::Ascii2Utf8(part.c_str());
    std::string out = utf8 ? utf8 : "";
    if (n > kRoom) out += "...";
    return out;
}

// The ByteString node id of the tag in row n: the four bytes of n, lowest first, each
// high digit first in upper-case hex.
void RowNodeId(unsigned n, char out[18]) {
    static const char kHex[] = "0123456789ABCDEF";
    std::memcpy(out, "ns=1;b=0x", 9);
    for (int i = 0; i < 4; ++i, n >>= 8) {
        out[9 + 2 * i] = kHex[(n >> 4) & 0xF];
        out[10 + 2 * i] = kHex[n & 0xF];
    }
    out[17] = '\0';
}

} // namespace opcuacsv
} // namespace internal

using namespace internal::opcuacsv;

int CTagHandleOpcUa::LoadCsv(const char* path, char separator) {
    if (!path) return SetLoadError("no file name");
    std::vector<wchar_t> wide;
    switch (internal::AnsiPath::ToWide(path, wide)) {
    case internal::AnsiPath::NoMemory:
        return SetLoadError("out of memory");
    case internal::AnsiPath::Unusable:
        return SetLoadError("unusable file name");
    default:
        return LoadCsv(wide.data(), separator);
    }
}

int CTagHandleOpcUa::LoadCsv(const wchar_t* path, char separator) {
    long size = 0;
    char* data = CTagLib::GetFileData(path, &size);
    if (!data) return SetLoadError("cannot read the file (missing, empty or not a regular file)");
    int result = LoadCsvBuffer(size, data, separator);
    std::free(data);
    return result;
}

int CTagHandleOpcUa::LoadCsvBuffer(long len, const char* buf, char separator) {
    if (!buf || len < 1) return SetLoadError("empty input");
    internal::CsvReader reader;
    reader.SetSeparator(separator);
    if (!reader.Parse(buf, size_t(len))) return SetLoadError("out of memory");

    // The header names the columns; a name given twice counts at its last column.
    int column[kColumns];
    for (int& c : column)
        c = -1;
    for (size_t i = 0; i < reader.GetColumnCount(); ++i) {
        const char* text = reader.GetCell(0, i);
        if (!text) continue;
        for (int k = 0; k < kColumns; ++k)
            if (std::strcmp(text, Kw(kIdentifiers + k)) == 0) column[k] = int(i);
    }
    const int nameColumn = column[kIdentifiers - kIdentifiers];
    const int typeColumn = column[kType - kIdentifiers];
    const bool table = nameColumn >= 0 && column[kAddress - kIdentifiers] >= 0;
    // Checked before anything changes, so that a refused list leaves the handle as it was.
    if (table && typeColumn < 0) return SetLoadError("the header has no Type column", 1);

    m_CodePage = 0;
    m_NodeOp.CodePage = 0;
    m_NodeOp.HasDimension = 0;
    if (!MakeObjects(Kw(table ? kTagTableFolder : kDataProvider)))
        return SetLoadError("cannot make the folder nodes (tree cleared)");

    static const char kPrefix[] = "ns=1;s=/HMI_DataProvider/";
    std::string address;
    char rowId[18];
    UaTag_ tag = {};
    LoadReport report;
    // A row that takes over a node of this load was merged into an earlier row; one that
    // takes over a node an earlier load made is in the tree, unless a row before it in
    // this list took that node over already.
    std::unordered_set<const CTagNode*> before, takenOver;
    try {
        for (CTagNode* c = m_Objects->GetChild(); c; c = c->GetNext())
            before.insert(c);
    } catch (const std::bad_alloc&) {
        before.clear();
    }
    // Counts row r as left out; the example (its name, when known, and its line) is made
    // only while the reason keeps examples.
    auto leaveOut = [&](const LoadReport::Reason* why, size_t r, const char* name) {
        try {
            if (!report.WantsExample(why)) return report.Add(why);
            report.Add(why, ExampleName(name), reader.GetLine(r));
        } catch (const std::bad_alloc&) {
            report.Add(why);
        }
    };
    auto cellFault = [&reader]() {
        return reader.GetCellFault() == internal::CsvReader::CellFault::NulByte    ? &kNulByte
               : reader.GetCellFault() == internal::CsvReader::CellFault::NoMemory ? &kNoMemory
                                                                                   : &kMissingCell;
    };
    const size_t rows = reader.GetRowCount();
    if (rows > 1) ReserveLoad(rows - 1); // each row adds at most one node
    for (size_t r = 1; r < rows; ++r) {
        const char* name;
        if (table) {
            // The name first, so that a row left out for its type is named.
            name = reader.GetCell(r, size_t(nameColumn));
            const LoadReport::Reason* nameFault = name ? nullptr : cellFault();
            const char* type = reader.GetCell(r, size_t(typeColumn));
            if (!type) {
                leaveOut(cellFault(), r, name);
                continue;
            }
            if (const LoadReport::Reason* why = ReadTableType(type, &tag)) {
                leaveOut(why, r, name);
                continue;
            }
            if (nameFault) {
                leaveOut(nameFault, r, nullptr);
                continue;
            }
            RowNodeId(unsigned(r + 2), rowId);
            tag.AddrText = rowId;
        } else {
            name = reader.GetCell(r, 0);
            if (!name) {
                leaveOut(cellFault(), r, nullptr);
                continue;
            }
            const char* type = reader.GetCell(r, 1);
            if (!type) {
                leaveOut(cellFault(), r, name);
                continue;
            }
            const TagType& t = SameText(type, Kw(kBit)) ? kPlainBit : kPlainWord;
            tag.BaseType = t.code;
            tag.TypeText = t.text;
            tag.DimCount = 0;
            try {
                address.assign(kPrefix).append(name);
            } catch (const std::bad_alloc&) {
                leaveOut(&kNoMemory, r, name);
                continue;
            }
            tag.AddrText = address.c_str();
        }
        // A nameless row names no tag.
        if (!*name) {
            leaveOut(&kNoName, r, name);
            continue;
        }
        const bool spent = LoadBudgetSpent();
        int created = 0;
        CTagNode* node = spent ? nullptr : AddUaNode(m_Objects, name, 0, &tag, &created);
        if (!node) {
            leaveOut(spent ? &kNodeLimit : &kBadName, r, name);
            continue;
        }
        ++m_VariableCount;
        if (created) continue;
        bool merged = true;
        try {
            merged = !before.count(node) || !takenOver.insert(node).second;
        } catch (const std::bad_alloc&) {
        }
        if (merged) leaveOut(&kMerged, r, name);
    }
    EndLoad();
    SetLoadReport(std::move(report));
    SetLoadError("");
    return 1;
}
