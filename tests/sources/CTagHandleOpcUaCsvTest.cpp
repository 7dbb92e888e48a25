#include "CTagHandleOpcUa.h"
#include "TreeDump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string kSamples = std::string(TAGSYMBOLS_SOURCE_DIR) + "/samples/";

int Load(CTagHandleOpcUa& h, const std::string& text, char separator = ',') {
    return h.LoadCsvBuffer(long(text.size()), text.data(), separator);
}

using treedump::Utf8;

// One line per node, indented by depth: name[lower..upper,...] mask, and for nodes with a
// record: base type, type text and address.
void DumpNode(CTagNode* n, int depth, std::string& out) {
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
    CTagNode* f = h.GetRoot() ? h.GetRoot()->GetChild() : nullptr; // Objects
    if (!f) return nullptr;
    std::wstring wf;
    for (const char* p = folder; *p; ++p)
        wf += wchar_t(*p);
    f = f->GetChildByText(1, wf.c_str(), 0);
    return f ? f->GetChildByText(1, name, 0) : nullptr;
}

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
    EXPECT_STREQ(t->AddrText, "ns=1;b=0x03000000");
    EXPECT_EQ(t->Size, 0u);
    EXPECT_EQ(t->Offset, 0u);
    EXPECT_EQ(n->GetMask(), CTagHandle::GetTypeMask(TAG_DINT));
    EXPECT_EQ(h.GetArrExp(n), 0);
    EXPECT_EQ(h.m_CodePage, 0);
    EXPECT_EQ(h.Size(), 4u); // Root, Objects, the folder and the tag
    EXPECT_EQ(h.GetVariableCount(), 1u);
    EXPECT_STREQ(h.ResolveAddress(n, nullptr, 0, nullptr, nullptr), "1:b:0x03000000");
    EXPECT_STREQ(h.GetLoadError(), "");
}

struct TypeCase {
    const char* type;
    int code; // -1: the row is skipped
    const char* text;
    int dims;
    u16 lower0, upper0;
    unsigned arrayBit;
};

class OpcUaCsvTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(OpcUaCsvTypes, TypeTextGivesCodeBoundsOrSkip) {
    const TypeCase& c = GetParam();
    CTagHandleOpcUa h;
    std::string text = std::string("Identifiers,Address,Type\r\nTag,x,\"") + c.type + "\"\r\n";
    ASSERT_EQ(Load(h, text), 1);
    CTagNode* n = Tag(h, kTable, L"Tag");
    if (c.code < 0) {
        EXPECT_EQ(n, nullptr) << Dump(h);
        return;
    }
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(CTagHandle::GetBaseType(n), c.code);
    EXPECT_EQ(Utf8(h.GetTypeText(n)), c.text);
    u16 index[3], upper[3], lower[3];
    int dims = n->GetDimension(index, upper, lower);
    EXPECT_EQ(dims < 0 ? 0 : dims, c.dims);
    if (c.dims > 0) {
        EXPECT_EQ(lower[0], c.lower0);
        EXPECT_EQ(upper[0], c.upper0);
        EXPECT_EQ(index[0], c.lower0); // current subscript at the lower bound
    }
    EXPECT_EQ(n->GetMask(), CTagHandle::GetTypeMask((unsigned char)c.code) | c.arrayBit);
}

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
    EXPECT_EQ(h.GetVariableCount(), 297u);
}

TEST(OpcUaCsvTable, ColumnsAreFoundByExactNameInAnyOrder) {
    CTagHandleOpcUa h;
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
    h.m_CodePage = 65001; // as an earlier NodeSet load leaves it
    EXPECT_EQ(Load(h, "Identifiers,Address,Format\r\nMotor1,x,DINT\r\n"), 0);
    EXPECT_STRNE(h.GetLoadError(), "");
    EXPECT_EQ(Dump(h), before);
    EXPECT_EQ(h.m_CodePage, 65001);
}

TEST(OpcUaCsvPlain, NamesAndBitOrWordTypes) {
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, "Name,Kind\r\nLamp,Bit\r\nCount,Word\r\nOther,REAL\r\n"), 1);
    CTagNode* lamp = Tag(h, kList, L"Lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(CTagHandle::GetBaseType(lamp), TAG_BOOL);
    EXPECT_EQ(Utf8(h.GetTypeText(lamp)), "Boolean");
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
    ASSERT_EQ(Load(a, "Identifiers,Type\r\nLamp,BIT\r\n"), 1);
    EXPECT_NE(Tag(a, kList, L"Lamp"), nullptr);
    CTagHandleOpcUa b;
    ASSERT_EQ(Load(b, "Name\r\nLamp,BIT\r\n"), 1);
    EXPECT_EQ(Tag(b, kList, L"Lamp"), nullptr);
    EXPECT_NE(b.GetRoot()->GetChild(), nullptr); // the folders are made all the same
}

TEST(OpcUaCsvPlain, AnsiNamesAreConvertedAndKeptAsBytesInTheAddress) {
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, "Name,Kind\r\nTemp\xE9rature,WORD\r\n"), 1); // 1252 text
    CTagNode* n = Tag(h, kList, L"Temp\u00E9rature");
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(h.GetAddrTextM(n), "ns=1;s=/HMI_DataProvider/Temp\xE9rature");
    EXPECT_EQ(Utf8(h.GetAddrText(n)), "ns=1;s=/HMI_DataProvider/Temp\u00E9rature");
}

TEST(OpcUaCsvLines, LfOnlyFilesReadRowByRowLikeCrLfFiles) {
    CTagHandleOpcUa crlf, lf;
    ASSERT_EQ(Load(crlf, "Identifiers,Address,Type\r\nA,x,INT\r\nB,y,REAL\r\n"), 1);
    ASSERT_EQ(Load(lf, "Identifiers,Address,Type\nA,x,INT\nB,y,REAL\n"), 1);
    EXPECT_EQ(Dump(lf), Dump(crlf));
    EXPECT_NE(Tag(lf, kTable, L"B"), nullptr);
}

TEST(OpcUaCsvLines, QuotedCellsLoseTheirQuotes) {
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, "Name,Kind\r\n\"Valve, left\",BIT\r\n\"Say \"\"hi\"\"\",WORD\r\n"), 1);
    EXPECT_NE(Tag(h, kList, L"Valve, left"), nullptr);
    EXPECT_NE(Tag(h, kList, L"Say \"hi\""), nullptr);
}

TEST(OpcUaCsvRows, UnusableNamesSkipTheRowOnly) {
    std::string text = "Name,Kind\r\n,BIT\r\n" + std::string(300, 'L') + ",BIT\r\n" +
                       std::string("Nul\0Name,BIT\r\n", 14) + "Good,BIT\r\n";
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, text), 1);
    CTagNode* folder = h.GetRoot()->GetChild()->GetChild();
    ASSERT_NE(folder->GetChild(), nullptr);
    EXPECT_EQ(Utf8(folder->GetChild()->GetNameTextRef()), "Good");
    EXPECT_EQ(folder->GetChild()->GetNext(), nullptr);
}

TEST(OpcUaCsvRows, SameNamesAreOneNodeAndALoadTwiceDoesNotDouble) {
    const std::string text = "Identifiers,Address,Type\r\nMotor,x,INT\r\nMOTOR,y,REAL\r\n";
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, text), 1);
    std::string once = Dump(h);
    CTagNode* folder = h.GetRoot()->GetChild()->GetChild();
    ASSERT_NE(folder->GetChild(), nullptr);
    EXPECT_EQ(folder->GetChild()->GetNext(), nullptr) << once;
    EXPECT_EQ(CTagHandle::GetBaseType(folder->GetChild()), TAG_REAL); // the later row's record
    ASSERT_EQ(Load(h, text), 1);
    EXPECT_EQ(Dump(h), once);
    EXPECT_EQ(h.Size(), 4u);
}

TEST(OpcUaCsvRows, HeaderOnlyMakesTheFoldersWithoutTags) {
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, "Identifiers,Address,Type\r\n"), 1);
    EXPECT_EQ(Utf8(h.GetRoot()->GetChild()->GetChild()->GetNameTextRef()), kTable);
    EXPECT_EQ(h.GetRoot()->GetChild()->GetChild()->GetChild(), nullptr);
}

TEST(OpcUaCsvRows, LaterListsGoUnderTheFirstFolder) {
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, "Identifiers,Address,Type\r\nA,x,INT\r\n"), 1);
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
    buf.push_back('\0');
    CTagHandleOpcUa h;
    ASSERT_EQ(h.LoadBuffer(long(xml.size()), buf.data()), 1);
    ASSERT_EQ(Load(h, "Identifiers,Address,Type\r\nMotor1,x,DINT\r\n"), 1);
    CTagNode* objects = h.GetRoot()->GetChild();
    ASSERT_NE(objects, nullptr);
    EXPECT_NE(objects->GetChildByText(1, L"Line", 0), nullptr) << Dump(h);
    EXPECT_NE(objects->GetChildByText(1, L"Motor1", 0), nullptr) << Dump(h);
    EXPECT_EQ(objects->GetChildByText(1, L"RT-KWBN47 Folder", 0), nullptr) << Dump(h);
}

TEST(OpcUaCsvFiles, SamplesLoadThroughBothPathForms) {
    CTagHandleOpcUa wide, narrow;
    std::string tags = kSamples + "machine_tags.csv";
    std::wstring wtags(tags.begin(), tags.end());
    ASSERT_EQ(wide.LoadCsv(wtags.c_str(), ','), 1);
    ASSERT_EQ(narrow.LoadCsv(tags.c_str(), ','), 1);
    EXPECT_EQ(Dump(wide), Dump(narrow));
    EXPECT_NE(Tag(wide, kTable, L"Recipe_Table"), nullptr) << Dump(wide);
    EXPECT_EQ(Tag(wide, kTable, L"Capper_Torque"), nullptr);
    std::string list = kSamples + "machine_list.csv";
    ASSERT_EQ(narrow.LoadCsv(list.c_str(), ','), 1);
    EXPECT_NE(Tag(narrow, kTable, L"Start_Button"), nullptr);
}

TEST(OpcUaCsvFiles, UnreadableFilesFailAndChangeNothing) {
    CTagHandleOpcUa h;
    ASSERT_EQ(Load(h, "Name,Kind\r\nLamp,Bit\r\n"), 1);
    std::string before = Dump(h);
    char empty[] = "/tmp/opcuacsv_emptyXXXXXX";
    int fd = mkstemp(empty);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(h.LoadCsv("/nonexistent/tags.csv", ','), 0);
    EXPECT_EQ(h.LoadCsv(empty, ','), 0);
    EXPECT_EQ(h.LoadCsv("/tmp", ','), 0);
    EXPECT_EQ(h.LoadCsv(static_cast<const char*>(nullptr), ','), 0);
    EXPECT_EQ(h.LoadCsvBuffer(0, "", ','), 0);
    EXPECT_EQ(Dump(h), before);
    std::remove(empty);
}

TEST(OpcUaCsvBadInput, OddListsLoadWhatTheyCan) {
    const std::string row10mb = "Name,Kind\r\n" + std::string(10 << 20, 'x') + ",BIT\r\nOk,BIT";
    std::string quotes = "Identifiers,Address,Type\r\n";
    for (int i = 0; i < 100000; ++i)
        quotes += "\"a,\"\r";
    quotes += "\r\nOk,x,INT";
    const std::string cases[] = {row10mb, quotes, "Name,Kind\r\nOk,BIT\r\n\"open,BIT\r\n",
                                 std::string("Name,Kind\r\n\0\0\0\r\nOk,BIT", 22),
                                 "Name,Kind\rLamp,BIT\rOk,BIT\r\nOk,BIT"};
    for (const std::string& text : cases) {
        CTagHandleOpcUa h;
        EXPECT_EQ(Load(h, text), 1);
        CTagNode* objects = h.GetRoot()->GetChild();
        ASSERT_NE(objects, nullptr);
        EXPECT_NE(objects->GetChild()->GetChildByText(1, L"Ok", 0), nullptr) << text.substr(0, 80);
    }
}

} // namespace
