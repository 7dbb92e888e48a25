/*
 * Tests that load tag lists from CSV text or files into a CTagHandleOpcUa and check the resulting
 * tree below Root.Objects. They cover how a header picks one of two layouts: a table of
 * Identifiers, Address and Type, or a plain list of names and kinds. They also check type parsing,
 * node addresses, merging and failure behaviour. The later tests read the handle's load report and
 * hold it to a rule: each data row either becomes a tag or is counted once with its reason, name
 * and line. The helpers Load, Tag, Dump, DataRows and TagCount are shared by all the tests and
 * keep no state between them.
 */
#include "CTagHandleCodesys.h"
#include "CTagHandleOpcUa.h"
#include "CsvReader.h"
#include "TreeDump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The samples directory comes from the TAGSYMBOLS_SOURCE_DIR build macro, so the tests find their
// files wherever the build runs.
const std::string kSamples = std::string(TAGSYMBOLS_SOURCE_DIR) + "/samples/";

int Load(CTagHandleOpcUa& h, const std::string& text, char separator = ',') {
    // Passes the exact byte count, so text holding NULs (built with an explicit length) reaches
    // the loader whole. The tests treat a return of 1 as success and 0 as failure.
    return h.LoadCsvBuffer(long(text.size()), text.data(), separator);
}

using treedump::Utf8;

// One line per node, indented by depth: name[lower..upper,...] mask, and for nodes with a
// record: base type, type text and address.
void DumpNode(CTagNode* n, int depth, std::string& out) {
    // The callback adds record details only for nodes that have a TagInfo; folders print just
    // their name, bounds and mask, so two dumps compare whole trees.
    treedump::DumpNodes(n, depth, out, [](CTagNode* node, std::string& line) {
        if (CTagHandle::TagInfo* t = CTagHandle::GetTagInfo(node)) {
            line += " b" + std::to_string(t->BaseType) + " '" + Utf8(t->TypeText) + "'";
            if (t->AddrText) line += std::string(" @") + t->AddrText;
        }
    });
}

std::string Dump(CTagHandle& h) {
    std::string out;
    DumpNode(h.GetRoot(), 0, out);
    return out;
}

// The node at a dotted path below the folder that holds the rows (Root.Objects.<folder>).
CTagNode* Tag(CTagHandle& h, const char* folder, const wchar_t* name) {
    // Returns null rather than crashing when nothing has been loaded yet, so tests can use it to
    // assert that a tag is absent.
    CTagNode* f = h.GetRoot() ? h.GetRoot()->GetChild() : nullptr; // Objects
    if (!f) return nullptr;
    std::wstring wf;
    // Widens each byte on its own, which is only right for ASCII folder names such as kTable and
    // kList.
    for (const char* p = folder; *p; ++p)
        wf += wchar_t(*p);
    f = f->GetChildByText(1, wf.c_str(), 0);
    return f ? f->GetChildByText(1, name, 0) : nullptr;
}

// kTable is the folder made for the Identifiers/Address/Type layout; kList is the folder for the
// plain name/kind layout.
const char* kTable = "RT-KWBN47 Folder";
const char* kList = "HMI_DataProvider";

TEST(OpcUaCsvTable, OneRowMakesTheFoldersAndARowNumberNodeId) {
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, "Identifiers,Address,Type\r\nMotor1,x,DINT\r\n"), 1);
    CTagNode* n = Tag(h, kTable, L"Motor1");
    ASSERT_NE(n, nullptr);
    CTagHandle::TagInfo* t = CTagHandle::GetTagInfo(n);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->BaseType, TAG_DINT);
    EXPECT_EQ(Utf8(t->TypeText), "Int32");
    // The node id is the binary form built from the row's position; ResolveAddress below gives the
    // same value as "ns:kind:value".
    EXPECT_STREQ(t->AddrText, "ns=1;b=0x03000000");
    EXPECT_EQ(t->Size, 0u);
    EXPECT_EQ(t->Offset, 0u);
    EXPECT_EQ(n->GetMask(), CTagHandle::GetTypeMask(TAG_DINT));
    EXPECT_EQ(h.GetArrExp(n), 0);
    EXPECT_EQ(h.m_CodePage, 0);
    // Size counts every node in the tree, folders included, while GetVariableCount counts only the
    // tag.
    EXPECT_EQ(h.Size(), 4u); // Root, Objects, the folder and the tag
    EXPECT_EQ(h.GetVariableCount(), 1u);
    EXPECT_STREQ(h.ResolveAddress(n, nullptr, 0, nullptr, nullptr), "1:b:0x03000000");
    EXPECT_STREQ(h.GetLoadError(), "");
}

// One row of the type table: the Type cell, the expected base type (or -1 for a skipped row), the
// type text, and the expected dimensions, first bounds and array mask bit.
struct TypeCase {
    const char* type;
    int code; // -1: the row is skipped
    const char* text;
    int dims;
    u16 lower0, upper0;
    // Added to the scalar type mask for arrays: the cases use 0x1000 for one dimension and 0x2000
    // for two or three.
    unsigned arrayBit;
};

class OpcUaCsvTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(OpcUaCsvTypes, TypeTextGivesCodeBoundsOrSkip) {
    const TypeCase& c = GetParam();
    CTagHandleOpcUa h;
    // The type goes in quotes so a multi-dimensional declaration such as ARRAY[0..1,0..3] stays
    // one cell instead of being split at its comma.
    std::string text = std::string("Identifiers,Address,Type\r\nTag,x,\"") + c.type + "\"\r\n";
    ASSERT_EQ(Load(h, text), 1);
    CTagNode* n = Tag(h, kTable, L"Tag");
    if (c.code < 0) {
        // Dumping the tree on failure shows where a row that should have been skipped actually
        // landed.
        EXPECT_EQ(n, nullptr) << Dump(h);
        return;
    }
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(CTagHandle::GetBaseType(n), c.code);
    EXPECT_EQ(Utf8(h.GetTypeText(n)), c.text);
    u16 index[3], upper[3], lower[3];
    int dims = n->GetDimension(index, upper, lower);
    // A scalar may report a negative dimension count, so it is folded to 0 before comparing with
    // the case.
    EXPECT_EQ(dims < 0 ? 0 : dims, c.dims);
    if (c.dims > 0) {
        EXPECT_EQ(lower[0], c.lower0);
        EXPECT_EQ(upper[0], c.upper0);
        EXPECT_EQ(index[0], c.lower0); // current subscript at the lower bound
    }
    EXPECT_EQ(n->GetMask(), CTagHandle::GetTypeMask((unsigned char)c.code) | c.arrayBit);
}

// The scalar keywords are matched in any case ("word", "Int"), but the ARRAY and OF keywords are
// not: the all-lowercase array row is skipped. ARRAY[10] means ten elements, 0..9. A reversed
// range, a zero count, four dimensions, a non-number, or no space before OF all skip the row. BIT
// and LREAL have no code in this layout.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpcUaCsvTypes,
    ::testing::Values(
        TypeCase{"BOOL", TAG_BOOL, "Boolean", 0, 0, 0, 0},
        TypeCase{"word", TAG_UINT, "UInt16", 0, 0, 0, 0},
        TypeCase{"DWORD", TAG_UDINT, "UInt32", 0, 0, 0, 0},
        TypeCase{"Int", TAG_INT, "Int16", 0, 0, 0, 0},
        TypeCase{"DINT", TAG_DINT, "Int32", 0, 0, 0, 0},
        TypeCase{"REAL", TAG_REAL, "Float", 0, 0, 0, 0}, TypeCase{"BIT", -1, "", 0, 0, 0, 0},
        TypeCase{"LREAL", -1, "", 0, 0, 0, 0}, TypeCase{"", -1, "", 0, 0, 0, 0},
        TypeCase{"ARRAY[0..9] OF INT", TAG_INT, "Int16", 1, 0, 9, 0x1000},
        TypeCase{"ARRAY [1..8] OF bool", TAG_BOOL, "Boolean", 1, 1, 8, 0x1000},
        TypeCase{"ARRAY[10] OF DINT", TAG_DINT, "Int32", 1, 0, 9, 0x1000},
        TypeCase{"ARRAY[0..1,0..3] OF REAL", TAG_REAL, "Float", 2, 0, 1, 0x2000},
        TypeCase{"ARRAY[1..2,1..2,1..2] OF WORD", TAG_UINT, "UInt16", 3, 1, 2, 0x2000},
        TypeCase{"ARRAY[0..9]OF INT", -1, "", 0, 0, 0, 0},
        TypeCase{"ARRAY[0..9] OF", -1, "", 0, 0, 0, 0}, TypeCase{"ARRAY[0..9]", -1, "", 0, 0, 0, 0},
        TypeCase{"ARRAY[] OF INT", -1, "", 0, 0, 0, 0}, TypeCase{"ARRAY[", -1, "", 0, 0, 0, 0},
        TypeCase{"ARRAY OF INT", -1, "", 0, 0, 0, 0},
        TypeCase{"ARRAY[5..2] OF INT", -1, "", 0, 0, 0, 0},
        TypeCase{"ARRAY[0] OF INT", -1, "", 0, 0, 0, 0},
        TypeCase{"ARRAY[1,2,3,4] OF INT", -1, "", 0, 0, 0, 0},
        TypeCase{"ARRAY[a] OF INT", -1, "", 0, 0, 0, 0},
        TypeCase{"ARRAY[0..9] OF LREAL", -1, "", 0, 0, 0, 0},
        TypeCase{"array[0..9] of int", -1, "", 0, 0, 0, 0}));

// Row 2 is BIT, which the table layout skips, yet T3 still gets the id for the third row. The ids
// step by one per row position: T1 ends in 0x03, T3 in 0x05, and T298 in 0x2C01, which read low
// byte first is 0x012C = 300.
TEST(OpcUaCsvTable, NodeIdsFollowTheRowNumbersSkippedRowsIncluded) {
    std::string text = "Identifiers,Address,Type\r\n";
    for (int r = 1; r <= 298; ++r)
        text += "T" + std::to_string(r) + ",x," + (r == 2 ? "BIT" : "INT") + "\r\n";
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, text), 1);
    EXPECT_STREQ(CTagHandle::GetTagInfo(Tag(h, kTable, L"T1"))->AddrText, "ns=1;b=0x03000000");
    EXPECT_EQ(Tag(h, kTable, L"T2"), nullptr);
    EXPECT_STREQ(CTagHandle::GetTagInfo(Tag(h, kTable, L"T3"))->AddrText, "ns=1;b=0x05000000");
    EXPECT_STREQ(CTagHandle::GetTagInfo(Tag(h, kTable, L"T298"))->AddrText, "ns=1;b=0x2C010000");
    // 298 rows minus the one skipped BIT row.
    EXPECT_EQ(h.GetVariableCount(), 297u);
}

TEST(OpcUaCsvTable, ColumnsAreFoundByExactNameInAnyOrder) {
    CTagHandleOpcUa h;
    // Uses ';' as the separator. The lowercase "type" column does not match, so the Type cell
    // comes from the exactly named column at position 2, and the cell "x" under "type" is ignored.
    ASSERT_EQ(Load(h, "Comment;type;Type;Address;Identifiers\r\nnote;x;REAL;a;Level\r\n", ';'), 1);
    CTagNode* n = Tag(h, kTable, L"Level");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(CTagHandle::GetBaseType(n), TAG_REAL);
}

TEST(OpcUaCsvTable, ArrayElementResolvesWithItsSubscript) {
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, "Identifiers,Address,Type\r\nLevels,x,ARRAY[0..9] OF INT\r\n"), 1);
    CTagNode* n =
        h.LookupTagAddress(L"Root.Objects.RT-KWBN47 Folder.Levels[3]", nullptr, nullptr, 1);
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(h.ResolveAddress(n, nullptr, 0, nullptr, nullptr), "1:b:0x03000000[3]");
}

TEST(OpcUaCsvTable, HeaderWithoutTypeFailsAndChangesNothing) {
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, "Name,Kind\r\nLamp,Bit\r\n"), 1);
    std::string before = Dump(h);
    // The code page is set by hand so the test can show that a failed load does not reset it the
    // way a successful CSV load leaves it at 0.
    h.m_CodePage = 65001; // as an earlier NodeSet load leaves it
    // The header has Identifiers and Address but no Type column, so the load is refused as a
    // whole: error text set, tree and code page unchanged.
    EXPECT_EQ(Load(h, "Identifiers,Address,Format\r\nMotor1,x,DINT\r\n"), 0);
    EXPECT_STRNE(h.GetLoadError(), "");
    EXPECT_EQ(Dump(h), before);
    EXPECT_EQ(h.m_CodePage, 65001);
}

TEST(OpcUaCsvPlain, NamesAndBitOrWordTypes) {
    CTagHandleOpcUa h;
    // In the plain layout, Bit in any case gives Boolean and every other kind, REAL included,
    // gives UInt16.
    ASSERT_EQ(Load(h, "Name,Kind\r\nLamp,Bit\r\nCount,Word\r\nOther,REAL\r\n"), 1);
    CTagNode* lamp = Tag(h, kList, L"Lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(CTagHandle::GetBaseType(lamp), TAG_BOOL);
    EXPECT_EQ(Utf8(h.GetTypeText(lamp)), "Boolean");
    // Plain-list tags are addressed by string: the folder name and the tag name joined as a path.
    EXPECT_STREQ(h.GetAddrTextM(lamp), "ns=1;s=/HMI_DataProvider/Lamp");
    EXPECT_EQ(lamp->GetMask(), CTagHandle::GetTypeMask(TAG_BOOL));
    EXPECT_STREQ(h.ResolveAddress(lamp, nullptr, 0, nullptr, nullptr),
                 "1:s:/HMI_DataProvider/Lamp");
    for (const wchar_t* word : {L"Count", L"Other"}) {
        CTagNode* n = Tag(h, kList, word);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(CTagHandle::GetBaseType(n), TAG_UINT);
        EXPECT_EQ(Utf8(h.GetTypeText(n)), "UInt16");
    }
}

TEST(OpcUaCsvPlain, HeaderDecidesTheLayout) {
    // "Identifiers" without "Address" is a plain list; so is a header of one column,
    // whose rows then lack the type cell.
    CTagHandleOpcUa a;
    // Identifiers with Type but without Address is not the table layout, so the row goes to the
    // plain-list folder.
    ASSERT_EQ(Load(a, "Identifiers,Type\r\nLamp,BIT\r\n"), 1);
    EXPECT_NE(Tag(a, kList, L"Lamp"), nullptr);
    CTagHandleOpcUa b;
    // With a one-column header the row yields no tag, but the folder structure is still created.
    ASSERT_EQ(Load(b, "Name\r\nLamp,BIT\r\n"), 1);
    EXPECT_EQ(Tag(b, kList, L"Lamp"), nullptr);
    EXPECT_NE(b.GetRoot()->GetChild(), nullptr); // the folders are made all the same
}

TEST(OpcUaCsvPlain, AnsiNamesAreConvertedAndKeptAsBytesInTheAddress) {
    CTagHandleOpcUa h;
    // \xE9 is a single Windows-1252 byte; the node name is converted to a wide é.
    ASSERT_EQ(Load(h, "Name,Kind\r\nTemp\xE9rature,WORD\r\n"), 1); // 1252 text
    CTagNode* n = Tag(h, kList, L"Temp\u00E9rature");
    ASSERT_NE(n, nullptr);
    // The narrow address keeps the original byte, while the wide form carries the converted
    // character, so each view matches its own encoding.
    EXPECT_STREQ(h.GetAddrTextM(n), "ns=1;s=/HMI_DataProvider/Temp\xE9rature");
    EXPECT_EQ(Utf8(h.GetAddrText(n)), "ns=1;s=/HMI_DataProvider/Temp\u00E9rature");
}

TEST(OpcUaCsvLines, LfOnlyFilesReadRowByRowLikeCrLfFiles) {
    CTagHandleOpcUa crlf, lf;
    ASSERT_EQ(Load(crlf, "Identifiers,Address,Type\r\nA,x,INT\r\nB,y,REAL\r\n"), 1);
    ASSERT_EQ(Load(lf, "Identifiers,Address,Type\nA,x,INT\nB,y,REAL\n"), 1);
    // Identical dumps mean a bare LF ends rows exactly like CRLF; checking B as well rules out the
    // whole file being read as one row.
    EXPECT_EQ(Dump(lf), Dump(crlf));
    EXPECT_NE(Tag(lf, kTable, L"B"), nullptr);
}

TEST(OpcUaCsvLines, QuotedCellsLoseTheirQuotes) {
    CTagHandleOpcUa h;
    // A quoted cell may contain the separator, and a doubled quote inside it becomes one literal
    // quote.
    ASSERT_EQ(Load(h, "Name,Kind\r\n\"Valve, left\",BIT\r\n\"Say \"\"hi\"\"\",WORD\r\n"), 1);
    EXPECT_NE(Tag(h, kList, L"Valve, left"), nullptr);
    EXPECT_NE(Tag(h, kList, L"Say \"hi\""), nullptr);
}

TEST(OpcUaCsvRows, UnusableNamesSkipTheRowOnly) {
    // The explicit length 14 keeps the embedded NUL, which a plain literal would cut off. The rows
    // before Good have an empty name, a 300-byte name and a name holding a NUL; each fails only
    // its own row.
    std::string text = "Name,Kind\r\n,BIT\r\n" + std::string(300, 'L') + ",BIT\r\n" +
                       std::string("Nul\0Name,BIT\r\n", 14) + "Good,BIT\r\n";
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, text), 1);
    CTagNode* folder = h.GetRoot()->GetChild()->GetChild();
    ASSERT_NE(folder->GetChild(), nullptr);
    EXPECT_EQ(Utf8(folder->GetChild()->GetNameTextRef()), "Good");
    // Good must be the only child, proving the three bad rows added nothing.
    EXPECT_EQ(folder->GetChild()->GetNext(), nullptr);
}

TEST(OpcUaCsvRows, SameNamesAreOneNodeAndALoadTwiceDoesNotDouble) {
    // Motor and MOTOR differ only in case, so they name one node.
    const std::string text = "Identifiers,Address,Type\r\nMotor,x,INT\r\nMOTOR,y,REAL\r\n";
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, text), 1);
    std::string once = Dump(h);
    CTagNode* folder = h.GetRoot()->GetChild()->GetChild();
    ASSERT_NE(folder->GetChild(), nullptr);
    EXPECT_EQ(folder->GetChild()->GetNext(), nullptr) << once;
    // The later row's record replaces the earlier one, so the node ends up REAL rather than INT.
    EXPECT_EQ(CTagHandle::GetBaseType(folder->GetChild()), TAG_REAL); // the later row's record
    ASSERT_EQ(Load(h, text), 1);
    // Loading the same text again must leave the tree byte-for-byte the same and still hold four
    // nodes.
    EXPECT_EQ(Dump(h), once);
    EXPECT_EQ(h.Size(), 4u);
}

TEST(OpcUaCsvRows, HeaderOnlyMakesTheFoldersWithoutTags) {
    CTagHandleOpcUa h;
    // A header with no rows still creates the Objects and table folders.
    ASSERT_EQ(Load(h, "Identifiers,Address,Type\r\n"), 1);
    EXPECT_EQ(Utf8(h.GetRoot()->GetChild()->GetChild()->GetNameTextRef()), kTable);
    EXPECT_EQ(h.GetRoot()->GetChild()->GetChild()->GetChild(), nullptr);
}

TEST(OpcUaCsvRows, LaterListsGoUnderTheFirstFolder) {
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, "Identifiers,Address,Type\r\nA,x,INT\r\n"), 1);
    // The second load uses the plain layout, yet its row joins the existing table folder instead
    // of creating a kList folder.
    ASSERT_EQ(Load(h, "Name,Kind\r\nLamp,BIT\r\n"), 1);
    EXPECT_NE(Tag(h, kTable, L"Lamp"), nullptr) << Dump(h);
    EXPECT_EQ(h.GetRoot()->GetChild()->GetChild()->GetNext(), nullptr); // no second folder
}

TEST(OpcUaCsvRows, AfterANodeSetTheRowsGoUnderObjects) {
    std::string xml = "<UANodeSet><Aliases><Alias Alias=\"Int32\">i=6</Alias></Aliases>"
                      "<UAObject NodeId=\"ns=1;s=Line\"><DisplayName>Line</DisplayName>"
                      "<References><Reference ReferenceType=\"Organizes\" IsForward=\"false\">"
                      "i=85</Reference></References></UAObject></UANodeSet>";
    std::vector<char> buf(xml.begin(), xml.end());
    // The NodeSet buffer is given a trailing NUL, which the CSV buffer calls do not get.
    buf.push_back('\0');
    CTagHandleOpcUa h;
    ASSERT_EQ(h.LoadBuffer(long(xml.size()), buf.data()), 1);
    ASSERT_EQ(Load(h, "Identifiers,Address,Type\r\nMotor1,x,DINT\r\n"), 1);
    CTagNode* objects = h.GetRoot()->GetChild();
    ASSERT_NE(objects, nullptr);
    EXPECT_NE(objects->GetChildByText(1, L"Line", 0), nullptr) << Dump(h);
    EXPECT_NE(objects->GetChildByText(1, L"Motor1", 0), nullptr) << Dump(h);
    // Once a NodeSet has built Objects, CSV rows are added straight under Objects beside its
    // nodes, with no table folder.
    EXPECT_EQ(objects->GetChildByText(1, L"RT-KWBN47 Folder", 0), nullptr) << Dump(h);
}

TEST(OpcUaCsvFiles, SamplesLoadThroughBothPathForms) {
    CTagHandleOpcUa wide, narrow;
    std::string tags = kSamples + "machine_tags.csv";
    // Widening byte by byte is enough for an ASCII build path. Loading through both overloads must
    // produce identical trees.
    std::wstring wtags(tags.begin(), tags.end());
    ASSERT_EQ(wide.LoadCsv(wtags.c_str(), ','), 1);
    ASSERT_EQ(narrow.LoadCsv(tags.c_str(), ','), 1);
    EXPECT_EQ(Dump(wide), Dump(narrow));
    EXPECT_NE(Tag(wide, kTable, L"Recipe_Table"), nullptr) << Dump(wide);
    // This name is in the sample file but its row is not loaded.
    EXPECT_EQ(Tag(wide, kTable, L"Capper_Torque"), nullptr);
    std::string list = kSamples + "machine_list.csv";
    // The plain list loads into a handle that already holds the table, so its rows go under the
    // table folder.
    ASSERT_EQ(narrow.LoadCsv(list.c_str(), ','), 1);
    EXPECT_NE(Tag(narrow, kTable, L"Start_Button"), nullptr);
}

TEST(OpcUaCsvFiles, UnreadableFilesFailAndChangeNothing) {
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, "Name,Kind\r\nLamp,Bit\r\n"), 1);
    std::string before = Dump(h);
    char empty[] = "/tmp/opcuacsv_emptyXXXXXX";
    // mkstemp creates and opens a new empty file; only the path is needed, so the descriptor is
    // closed at once.
    int fd = mkstemp(empty);
    ASSERT_GE(fd, 0);
    close(fd);
    // A missing file, an empty file, a directory, a null path and a zero-length buffer each return
    // 0.
    EXPECT_EQ(h.LoadCsv("/nonexistent/tags.csv", ','), 0);
    EXPECT_EQ(h.LoadCsv(empty, ','), 0);
    EXPECT_EQ(h.LoadCsv("/tmp", ','), 0);
    EXPECT_EQ(h.LoadCsv(static_cast<const char*>(nullptr), ','), 0);
    EXPECT_EQ(h.LoadCsvBuffer(0, "", ','), 0);
    // None of the failed loads may change the tree left by the first load.
    EXPECT_EQ(Dump(h), before);
    std::remove(empty);
}

TEST(OpcUaCsvBadInput, OddListsLoadWhatTheyCan) {
    // 10 << 20 is 10,485,760 bytes, a name far too long to become a tag; the Ok row after it must
    // still load.
    const std::string row10mb = "Name,Kind\r\n" + std::string(10 << 20, 'x') + ",BIT\r\nOk,BIT";
    std::string quotes = "Identifiers,Address,Type\r\n";
    // 100,000 quoted cells, each followed by a bare CR, come before the real row ending.
    for (int i = 0; i < 100000; ++i)
        quotes += "\"a,\"\r";
    quotes += "\r\nOk,x,INT";
    // The other cases: an unclosed quote after Ok, a row of three NULs, and rows ended by bare CRs
    // that only later reach a CRLF.
    const std::string cases[] = {row10mb, quotes, "Name,Kind\r\nOk,BIT\r\n\"open,BIT\r\n",
                                 std::string("Name,Kind\r\n\0\0\0\r\nOk,BIT", 22),
                                 "Name,Kind\rLamp,BIT\rOk,BIT\r\nOk,BIT"};
    for (const std::string& text : cases) {
        CTagHandleOpcUa h;
        EXPECT_EQ(Load(h, text), 1);
        CTagNode* objects = h.GetRoot()->GetChild();
        ASSERT_NE(objects, nullptr);
        // Each odd file must still load and put an Ok tag in its first folder; the first 80 bytes
        // identify which case failed.
        EXPECT_NE(objects->GetChild()->GetChildByText(1, L"Ok", 0), nullptr) << text.substr(0, 80);
    }
}

// ---- What a load leaves out ------------------------------------------------------------

// Data rows of a list as the reader finds them (the header not counted).
size_t DataRows(const std::string& text, char separator = ',') {
    // Counts rows with the same reader the loader uses, so empty lines and quoted line breaks are
    // counted the same way on both sides.
    internal::CsvReader reader;
    reader.SetSeparator(separator);
    EXPECT_TRUE(reader.Parse(text.data(), text.size()));
    // The header is one row; an input with no rows gives 0 instead of wrapping below zero.
    return reader.GetRowCount() > 0 ? reader.GetRowCount() - 1 : 0;
}

// Tags below the folder that holds the rows.
size_t TagCount(CTagHandle& h) {
    size_t n = 0;
    // Counts only the direct children of the first folder below Objects, which is where every row
    // of these tests lands.
    CTagNode* folder = h.GetRoot() ? h.GetRoot()->GetChild()->GetChild() : nullptr;
    for (CTagNode* c = folder ? folder->GetChild() : nullptr; c; c = c->GetNext())
        ++n;
    return n;
}

// Every data row of a list loaded into a fresh handle is a tag or counted in the report.
void ExpectEveryRowAccounted(const std::string& text, const std::string& what) {
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, text), 1) << what;
    const LoadReport& report = h.GetLoadReport();
    // Tags plus reported rows must equal data rows, so a row that is silently dropped or counted
    // twice breaks the sum.
    EXPECT_EQ(TagCount(h) + report.Total(), DataRows(text)) << what;
    // Every report entry must be about a row, and each example points past the header with at most
    // MaxExamples kept.
    EXPECT_EQ(report.Count(LoadItemKind::Row), report.Total()) << what;
    for (const LoadReport::Entry& e : report.Entries()) {
        EXPECT_LE(e.examples.size(), size_t(LoadReport::MaxExamples));
        for (const LoadReport::Example& x : e.examples)
            EXPECT_GT(x.line, 1) << what << ": " << e.reason->id; // the header is line 1
    }
}

std::string ReadBytes(const std::string& path) {
    // Binary mode hands the bytes, CRs and NULs included, to the loader unchanged.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct LeftOutCase {
    const char* row;    // one data row below the header of its layout
    // True picks the Identifiers/Address/Type header, false the Name/Kind header.
    bool table;         // Identifiers,Address,Type or Name,Kind
    const char* reason; // the reason it is counted under; null: it gives a tag
    const char* name;   // the example's name
};

class OpcUaCsvLeftOut : public ::testing::TestWithParam<LeftOutCase> {};

TEST_P(OpcUaCsvLeftOut, EachSkippedRowIsCountedWithItsReasonNameAndLine) {
    const LeftOutCase& c = GetParam();
    // The row stands on line 4: an empty line and a good row come first.
    std::string text = std::string(c.table ? "Identifiers,Address,Type" : "Name,Kind") +
                       "\r\n\r\n" + (c.table ? "Good,x,INT" : "Good,BIT") + "\r\n" + c.row + "\r\n";
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, text), 1);
    const LoadReport& report = h.GetLoadReport();
    if (!c.reason) {
        // Streaming the first reason id shows what was reported when the report should have been
        // empty.
        EXPECT_TRUE(report.Empty()) << report.Entries()[0].reason->id;
        EXPECT_EQ(TagCount(h), 2u);
        return;
    }
    ASSERT_EQ(report.Entries().size(), 1u) << report.Entries()[0].reason->id;
    const LoadReport::Entry& e = report.Entries()[0];
    EXPECT_STREQ(e.reason->id, c.reason);
    EXPECT_EQ(e.reason->kind, LoadItemKind::Row);
    EXPECT_EQ(e.count, 1u);
    ASSERT_EQ(e.examples.size(), 1u);
    EXPECT_EQ(e.examples[0].name, c.name);
    EXPECT_EQ(e.examples[0].line, 4);
    // Good and the tested row are two data rows, so either both are tags or one is counted.
    EXPECT_EQ(TagCount(h) + report.Total(), 2u);
}

// Skip reasons by case: BIT and LREAL are unknown types in the table; ARRAY(0..9) and the bad
// bounds are bad arrays. An empty cell or a missing Type cell is a missing cell, and an empty or
// quoted-empty name is no name. good and GOOD match Good only by case and are reported as merged,
// with their own spelling as the example. The last two rows become tags.
INSTANTIATE_TEST_SUITE_P(
    Rows, OpcUaCsvLeftOut,
    ::testing::Values(LeftOutCase{"Motor,x,LREAL", true, "csv-unknown-type", "Motor"},
                      LeftOutCase{"Lamp,x,BIT", true, "csv-unknown-type", "Lamp"},
                      LeftOutCase{"Arr,x,ARRAY[0..9] OF LREAL", true, "csv-unknown-type", "Arr"},
                      LeftOutCase{"Arr,x,ARRAY[5..2] OF INT", true, "csv-bad-array", "Arr"},
                      LeftOutCase{"Arr,x,ARRAY[0..9]OF INT", true, "csv-bad-array", "Arr"},
                      LeftOutCase{"Arr,x,ARRAY[1,2,3,4] OF INT", true, "csv-bad-array", "Arr"},
                      LeftOutCase{"Arr,x,ARRAY(0..9) OF INT", true, "csv-bad-array", "Arr"},
                      LeftOutCase{"Motor,x,", true, "csv-missing-cell", "Motor"},
                      LeftOutCase{"Motor", true, "csv-missing-cell", "Motor"},
                      LeftOutCase{",x,INT", true, "csv-no-name", ""},
                      LeftOutCase{"\"\",x,INT", true, "csv-no-name", ""},
                      LeftOutCase{",BIT", false, "csv-no-name", ""},
                      LeftOutCase{"good,y,REAL", true, "csv-merged-row", "good"},
                      LeftOutCase{"GOOD,WORD", false, "csv-merged-row", "GOOD"},
                      LeftOutCase{"Caf\xE9,x,INT", true, nullptr, ""}, // 1252 text converts
                      LeftOutCase{"Lamp", false, nullptr, ""}));       // no type cell: a word

TEST(OpcUaCsvReport, NamesThatCannotBeTagsAreNamedInUtf8AndCut) {
    const std::string longName = std::string(257, 'L');
    // Lines: header 1, 257 Ls on 2, a 1252 name of 304 bytes on 3, a NUL inside the name on 4, a
    // NUL in the type cell on 5.
    std::string text = "Name,Kind\r\n" + longName + ",BIT\r\nCaf\xE9" + std::string(300, 'e') +
                       ",BIT\r\n" + std::string("Nul\0Name,BIT\r\n", 14) +
                       std::string("Type,\0\r\n", 8);
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, text), 1);
    const LoadReport& report = h.GetLoadReport();
    EXPECT_EQ(report.Count("csv-bad-name"), 2u);
    EXPECT_EQ(report.Count("csv-nul-byte"), 2u);
    ASSERT_EQ(report.Entries().size(), 2u);
    const LoadReport::Entry& bad = report.Entries()[0];
    ASSERT_EQ(bad.examples.size(), 2u);
    // Long names in the report are cut to 120 characters plus "...".
    EXPECT_EQ(bad.examples[0].name, std::string(120, 'L') + "...");
    // The report holds UTF-8, so the 1252 byte \xE9 appears as the two bytes of é.
    EXPECT_EQ(bad.examples[1].name.substr(0, 5), "Caf\xC3\xA9"); // UTF-8
    EXPECT_EQ(bad.examples[1].line, 3);
    const LoadReport::Entry& nul = report.Entries()[1];
    ASSERT_EQ(nul.examples.size(), 2u);
    // A name holding a NUL is reported empty, while a NUL in another cell leaves the name shown.
    EXPECT_EQ(nul.examples[0].name, "");     // the name itself holds the NUL
    EXPECT_EQ(nul.examples[1].name, "Type"); // the type cell holds it
    EXPECT_EQ(nul.examples[1].line, 5);
}

TEST(OpcUaCsvReport, LinesCountBreaksInsideQuotedCells) {
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, "Identifiers,Comment,Address,Type\r\nA,\"two\r\nlines\",x,INT\r\n\r\n"
                      "B,c,x,LREAL\r\n"),
              1);
    ASSERT_EQ(h.GetLoadReport().Entries().size(), 1u);
    EXPECT_EQ(h.GetLoadReport().Entries()[0].examples[0].line, 5);
}

TEST(OpcUaCsvReport, ManyRowsKeepFiveExamplesAndCountAll) {
    std::string text = "Identifiers,Address,Type\r\n";
    for (int r = 1; r <= 1000; ++r)
        text += "T" + std::to_string(r) + ",x," + (r % 2 ? "LREAL" : "INT") + "\r\n";
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, text), 1);
    const LoadReport& report = h.GetLoadReport();
    EXPECT_EQ(report.Count("csv-unknown-type"), 500u);
    const LoadReport::Entry& e = report.Entries()[0];
    ASSERT_EQ(e.examples.size(), size_t(LoadReport::MaxExamples));
    EXPECT_EQ(e.examples[4].name, "T9");
    EXPECT_EQ(e.examples[4].line, 10);
}

TEST(OpcUaCsvReport, ReloadingAListMergesNothingButARepeatWithinItDoes) {
    const std::string text = "Identifiers,Address,Type\r\nMotor,x,INT\r\nPump,x,INT\r\n";
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, text), 1);
    EXPECT_TRUE(h.GetLoadReport().Empty());
    // Rows that take over the tags of an earlier load are in the tree.
    ASSERT_EQ(Load(h, text), 1);
    EXPECT_TRUE(h.GetLoadReport().Empty());
    // A second same-named row in one list is merged, also onto an earlier load's tag.
    ASSERT_EQ(Load(h, text + "motor,x,REAL\r\n"), 1);
    // motor repeats Motor within this list, so it is merged and reported even though Motor also
    // came from earlier loads; no third tag appears.
    EXPECT_EQ(h.GetLoadReport().Count("csv-merged-row"), 1u);
    EXPECT_EQ(TagCount(h), 2u);
}

TEST(OpcUaCsvReport, RowsPastTheNodeLimitAreCounted) {
    struct Restore {
        // The node limit is set by a static call rather than on h, so the destructor sets it back
        // to 0 even when an ASSERT ends the test early.
        ~Restore() { CTagHandleCodesys::SetMaxLoadNodes(0); }
    } restore;
    CTagHandleCodesys::SetMaxLoadNodes(2); // the folders do not count
    std::string text = "Name,Kind\r\nA,BIT\r\nB,BIT\r\nC,BIT\r\nD,BIT\r\n";
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, text), 1);
    // With the limit at 2, A and B load, and C and D are each counted under the node limit.
    EXPECT_EQ(TagCount(h), 2u);
    EXPECT_EQ(h.GetLoadReport().Count("csv-node-limit"), 2u);
}

TEST(OpcUaCsvReport, AFailedLoadKeepsTheEarlierReport) {
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, "Name,Kind\r\n,BIT\r\n"), 1);
    ASSERT_EQ(h.GetLoadReport().Total(), 1u);
    // The header lacks Type, so the load fails and the previous report is left as it was.
    EXPECT_EQ(Load(h, "Identifiers,Address\r\nA,x\r\n"), 0);
    EXPECT_EQ(h.GetLoadReport().Total(), 1u);
    ASSERT_EQ(Load(h, "Name,Kind\r\nA,BIT\r\n"), 1); // a clean load empties it
    EXPECT_TRUE(h.GetLoadReport().Empty());
}

// A file of random bytes is read as a plain list; none of its rows names a tag, and the
// report says why for each of them.
TEST(OpcUaCsvReport, RandomBytesLoadNoTagAndReportEveryRow) {
    const std::string text =
        ReadBytes(TAGSYMBOLS_SOURCE_DIR "/tests/sources/data/random_bytes.csv");
    // The size check makes sure the right file was read before any row counts are compared.
    ASSERT_EQ(text.size(), 3000u);
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, text), 1);
    EXPECT_EQ(TagCount(h), 0u);
    const LoadReport& report = h.GetLoadReport();
    // Seven line feeds end eight rows; minus the header that leaves seven data rows, each
    // reported.
    EXPECT_EQ(report.Total(), 7u); // its seven line feeds end eight rows
    EXPECT_EQ(report.Count("csv-missing-cell") + report.Count("csv-nul-byte"), 7u);
    ExpectEveryRowAccounted(text, "random bytes");
}

TEST(OpcUaCsvReport, EveryRowIsATagOrCounted) {
    for (const char* sample : {"machine_tags.csv", "machine_list.csv"})
        ExpectEveryRowAccounted(ReadBytes(kSamples + sample), sample);

    // Generated lists: every kind of row, in both layouts, in random order.
    const char* tableRows[] = {
        "Name,x,INT",    "name,x,REAL",           "Arr,x,ARRAY[0..3] OF DINT",
        ",x,INT",        "Odd,x,LREAL",           "Bad,x,ARRAY[3..1] OF INT",
        "Short",         "\"Q,1\",x,BOOL",        "Nul\x01,x,WORD",
        "Long,x,ARRAY[", "\"Two\r\nLines\",x,INT"};
    const char* plainRows[] = {"Lamp,BIT", "lamp,WORD", ",BIT", "Only", "\"a,b\",BIT", "X,"};
    // A fixed seed makes the 40 generated lists the same on every run.
    std::mt19937 random(17);
    for (int round = 0; round < 40; ++round) {
        // Even rounds use the table layout and odd rounds the plain one; each list has 0 to 59
        // rows.
        const bool table = round % 2 == 0;
        std::string text = table ? "Identifiers,Address,Type\r\n" : "Name,Kind\r\n";
        const int rows = int(random() % 60);
        for (int r = 0; r < rows; ++r) {
            std::string row = table ? tableRows[random() % std::size(tableRows)]
                                    : plainRows[random() % std::size(plainRows)];
            for (char& c : row)
                if (c == '\x01') c = '\0'; // a NUL inside a cell
            // Appending a digit to the last cell varies the rows built from one template, so one
            // list can hold repeats and near-repeats.
            text += row + std::to_string(random() % 8) + "\r\n";
        }
        ExpectEveryRowAccounted(text, "generated list " + std::to_string(round));
    }
}

} // namespace
