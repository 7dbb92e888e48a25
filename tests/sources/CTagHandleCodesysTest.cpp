/*
 * Exercises CTagHandleCodesys, which reads a symbol configuration document into a tree of tag
 * nodes, and checks the result mostly through the text Dump renders: one line per node, indented
 * two spaces per level, with name, a hex field, b code, s size, o offset, quoted type name, then
 * @address and #comment when present. Input arrives three ways: a file path to LoadXml, raw bytes
 * through the Load helper, or a TinyXML document a host has parsed. Several tests load the same
 * text two ways and demand identical trees, texts and load reports. Other groups cover the load
 * report for skipped items, refused input keeping the earlier content, the depth and node limits,
 * and ResolveAddress turning a node into an address with byte and bit offsets. The node limit set
 * by SetMaxLoadNodes and TinyXML's condense-whitespace switch are process-wide, so each test that
 * changes one puts it back before an assertion can end the test.
 */
#include "CodesysTestUtil.h"
#include "SymbolFileGenerator.h"
#include "XmlBufferParser.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/mman.h>
#include <unistd.h>

using codesystest::Config;
using codesystest::Dump;
using codesystest::Load;

namespace {

// Reads the whole file unchanged in binary mode, so a byte order mark and CRLF line ends reach the
// loader as stored.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The source directory macro is joined by string-literal concatenation, so it must expand to a
// literal; the file holds the export that kExportTree describes.
const std::string kExportPath = TAGSYMBOLS_SOURCE_DIR "/tests/sources/data/codesys_export.xml";

// The export fixture (UTF-8 BOM, CRLF, comments in several scripts over several lines,
// Comment and Attribute elements before child nodes, unions, enumerations, arrays with
// large lower bounds, an empty structure, types used before they are declared).
const char* kExportTree = R"(Application C000
  GVL 8000
    bStart 0001 b1 s1 o0 'BOOL' @%IX0.0 #Start button
    sLabel 0080 b23 s81 o0 'STRING(80)'
  PLC_PRG 8000
    motor 8000 b29 s24 o0 'ST_Motor' @D100 #主电机 Главный двигатель · κινητήρας
      speed 0008 b10 s4 o0 'DINT' #电机转速（转/分）
      valve 8000 b29 s8 o4 'ST_Valve'
        open 0001 b1 s1 o0 'BOOL' #Ventil offen Клапан открыт
        pos 0020 b14 s4 o4 'REAL'
      late 0004 b9 s2 o12 'UINT'
      mode 0004 b8 s2 o14 'E_Mode'
    counts[1..10] 1C04 b8 s20 o0 'ARRAY [1..10] OF INT' @WX10
    flags[0..199] 1001 b1 s25 o0 'ARRAY [0..199] OF BOOL'
    motors[1000..1009] 9000 b28 s240 o0 'ARRAY [1000..1009] OF ST_Motor' @D200
      speed 0008 b10 s4 o0 'DINT' #电机转速（转/分）
      valve 8000 b29 s8 o4 'ST_Valve'
        open 0001 b1 s1 o0 'BOOL' #Ventil offen Клапан открыт
        pos 0020 b14 s4 o4 'REAL'
      late 0004 b9 s2 o12 'UINT'
      mode 0004 b8 s2 o14 'E_Mode'
    grid[0..1,5..7] 2008 b10 s24 o0 'ARRAY [0..1, 5..7] OF DINT'
    mode 0004 b8 s2 o0 'E_Mode'
    ref 0004 b8 s8 o0 'REFERENCE TO INT'
    words 8000 b29 s4 o0 'U_Words'
      dw 0008 b10 s4 o0 'DINT'
      w 0004 b8 s2 o0 'INT'
    uptime 0040 b16 s8 o0 'LTIME'
)";

// Every test of this fixture starts from the export loaded through the wide-path overload with
// direct addressing on, so addresses appear in the tree and GetDirectAddress reads 1.
class CodesysExport : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(1, h.LoadXml(ToWide(kExportPath).c_str(), 1)); }
    // Each byte becomes one wide character, which reproduces a path only while it is ASCII.
    static std::wstring ToWide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
    // Splits the path on '.', starting from the top-level node, as in
    // L"Application.PLC_PRG.motor".
    CTagNode* Find(const wchar_t* path) { return h.Search(path, 0, 1, L'.'); }
    // A fresh handle per test, filled by SetUp.
    CTagHandleCodesys h;
};

} // namespace

// ---- Loading a real-looking export -------------------------------------------------------

TEST_F(CodesysExport, BuildsTheWholeTreeAsDesigned) {
    // The whole rendered tree must match character for character, so any change in order, hex
    // fields, offsets or comment text shows up here.
    EXPECT_EQ(kExportTree, Dump(h));
    // 28 is the number of lines in kExportTree, so Size counts exactly the nodes Dump prints.
    EXPECT_EQ(28u, h.Size()); // every node once; the reused "MODE" is not counted
    // 65001 is the Windows code page number for UTF-8.
    EXPECT_EQ(65001, h.m_CodePage);
    EXPECT_STREQ("Bottling", h.GetProjName());
    EXPECT_STREQ("Application", h.GetAppName());
    EXPECT_STREQ("Device", h.GetDevName());
    EXPECT_STREQ("CODESYS Control Win V3 x64", h.GetDevType());
    // Both the accessor and the field reflect the flag 1 that SetUp passed to LoadXml.
    EXPECT_EQ(1, h.GetDirectAddress());
    EXPECT_EQ(1, h.m_DirectAddress);
}

TEST_F(CodesysExport, LineEndsAndByteOrderMarkDoNotChangeTheTree) {
    std::string text = ReadFile(kExportPath);
    // The fixture has to begin with a UTF-8 byte order mark, or the variants below would differ
    // from it in line ends only.
    ASSERT_EQ(0, text.compare(0, 3, "\xEF\xBB\xBF"));
    // Dropping the three BOM bytes makes both variants mark-free.
    std::string lf = text.substr(3);
    // Each pass removes the carriage return of the first remaining CRLF, leaving LF-only text; i
    // is assigned in the condition before it is read.
    for (size_t i; (i = lf.find("\r\n")) != std::string::npos;)
        lf.erase(i, 1);
    // The CR-only variant turns every remaining LF into a lone CR.
    std::string cr = lf;
    for (char& c : cr)
        if (c == '\n') c = '\r';
    // Each variant goes into its own handle, leaving the fixture's handle untouched; both must
    // give exactly the tree of the original file.
    for (const std::string& variant : {lf, cr}) {
        CTagHandleCodesys other;
        // Flag 1 matches the fixture's direct addressing, so the @ addresses of kExportTree appear
        // in these dumps too.
        ASSERT_EQ(1, Load(other, variant, 1));
        EXPECT_EQ(kExportTree, Dump(other));
    }
}

TEST_F(CodesysExport, CommentsComeBackInBothForms) {
    CTagNode* motor = Find(L"Application.PLC_PRG.motor");
    ASSERT_TRUE(motor);
    // The narrow form returns UTF-8; the wide form below must carry the same characters, which
    // puts Chinese, Cyrillic and Greek into one string.
    EXPECT_STREQ("主电机 Главный двигатель · κινητήρας", h.GetCommentTextM(motor));
    EXPECT_EQ(std::wstring(L"主电机 Главный двигатель · κινητήρας"), h.GetCommentText(motor));
    // A member reached through an array subscript shows the comment of its structure type's
    // element.
    CTagNode* speed = Find(L"Application.PLC_PRG.motors[1000].speed");
    ASSERT_TRUE(speed);
    EXPECT_EQ(std::wstring(L"电机转速（转/分）"), h.GetCommentText(speed));
    // No record, or no comment.
    EXPECT_EQ(nullptr, h.GetCommentTextM(Find(L"Application.PLC_PRG")));
    EXPECT_EQ(nullptr, h.GetCommentText(Find(L"Application.GVL.sLabel")));
    // A null node gives null rather than failing.
    EXPECT_EQ(nullptr, h.GetCommentText(nullptr));
}

// 300 characters is past what the wide form holds, so it gives null while the narrow form keeps
// every character.
TEST(CodesysComment, TooLongForTheWideBufferGivesNullButStaysWhole) {
    std::string note(300, 'x');
    CTagHandleCodesys h;
    ASSERT_EQ(
        1, Load(h, Config("<TypeSimple name=\"I\" size=\"2\" typeclass=\"Int\"/>",
                          "<Node name=\"v\" type=\"I\"><Comment>" + note + "</Comment></Node>")));
    // With v as the only top-level node, GetRoot returns it.
    EXPECT_EQ(note, h.GetCommentTextM(h.GetRoot()));
    EXPECT_EQ(nullptr, h.GetCommentText(h.GetRoot()));
}

// The limit counts characters, not bytes: 256 euro signs are 768 bytes of UTF-8 and still fit,
// while 257 of either character do not.
TEST(CodesysComment, WideFormHoldsUpTo256Characters) {
    struct {
        const char* unit; // one character
        int count;
        bool fits;
    } cases[] = {{"x", 256, true},
                 {"x", 257, false},
                 {"\xE2\x82\xAC", 256, true},
                 {"\xE2\x82\xAC", 257, false}};
    for (auto& c : cases) {
        std::string note;
        for (int i = 0; i < c.count; ++i)
            note += c.unit;
        CTagHandleCodesys h;
        ASSERT_EQ(1, Load(h, Config("<TypeSimple name=\"I\" size=\"2\" typeclass=\"Int\"/>",
                                    "<Node name=\"v\" type=\"I\"><Comment>" + note +
                                        "</Comment></Node>")));
        const wchar_t* wide = h.GetCommentText(h.GetRoot());
        if (c.fits) {
            ASSERT_TRUE(wide) << c.count;
            // A fitting comment converts completely, one wide character per unit.
            EXPECT_EQ(size_t(c.count), wcslen(wide));
        } else {
            EXPECT_EQ(nullptr, wide) << c.count;
        }
    }
}

TEST(CodesysComment, HugeCommentIsCutAtACharacterNotTheVariable) {
    // The loop stops at the first length of 70000 or more: 23334 euro signs, 70002 bytes.
    std::string note;
    while (note.size() < 70000)
        note += "€"; // three bytes each
    CTagHandleCodesys h;
    ASSERT_EQ(
        1, Load(h, Config("<TypeSimple name=\"I\" size=\"2\" typeclass=\"Int\"/>",
                          "<Node name=\"v\" type=\"I\"><Comment>" + note + "</Comment></Node>")));
    // The narrow form is cut rather than dropped like the wide one.
    const char* kept = h.GetCommentTextM(h.GetRoot());
    ASSERT_TRUE(kept);
    size_t n = strlen(kept);
    // Whole three-byte characters allow at most 21845 of them within 65536 bytes, that is 65535
    // bytes, which the bounds of 65000 and 65536 bracket.
    EXPECT_LE(n, 65536u);
    EXPECT_GT(n, 65000u);
    // A length divisible by three means no euro sign was split, and the compare below shows the
    // kept text is a prefix of the note.
    EXPECT_EQ(0u, n % 3);
    EXPECT_EQ(0, note.compare(0, n, kept));
}

// ---- Type elements -------------------------------------------------------------------------

struct TypeCase {
    // Case label, printed when the expectation fails.
    const char* what;
    // Type list elements placed in the configuration ahead of the single node.
    const char* types;
    const char* expect; // tree of a variable "v" of type "V", empty when it is left out
};

// Runs DeclaresOrDropsAsDesigned once for each TypeCase of the Table instantiation.
class CodesysTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(CodesysTypes, DeclaresOrDropsAsDesigned) {
    const TypeCase& c = GetParam();
    CTagHandleCodesys h;
    // Every case declares a node v of type V, so the tree is either that one variable with its
    // members or empty when V is refused.
    ASSERT_EQ(1, Load(h, Config(c.types, "<Node name=\"v\" type=\"V\" />")));
    EXPECT_EQ(c.expect, Dump(h)) << c.what;
}

// A two-byte Int named I, pasted before V where V may depend on it, and after V to test whether a
// later declaration is still found.
#define INT_T "<TypeSimple name=\"I\" size=\"2\" typeclass=\"Int\" />"
// Reading the expectations: typeclass ref_to Int yields b8 like a plain Int; an iecname replaces
// the type name shown; an enumeration needs a base declared earlier, while structure members and
// array elements may name later types; a byte offset too large for int becomes 2147483647 and a
// negative one shows as 0; only three of four dimensions are kept; bounds outside 0..65535, a
// reversed range or a dimension without maxrange leave v out.
INSTANTIATE_TEST_SUITE_P(
    Table, CodesysTypes,
    ::testing::Values(
        TypeCase{"ref prefix any case",
                 "<TypeSimple name=\"V\" size=\"8\" typeclass=\"ref_to Int\"/>",
                 "v 0004 b8 s8 o0 'V'\n"},
        TypeCase{"iecname shown, bitoffset taken",
                 "<TypeSimple name=\"V\" size=\"1\" typeclass=\"BOOL\" bitoffset=\"3\" "
                 "iecname=\"BIT\"/>",
                 "v 0001 b1 s1 o0 'BIT'\n"},
        TypeCase{"WString is not recognised",
                 "<TypeSimple name=\"V\" size=\"2\" typeclass=\"WString\"/>", ""},
        TypeCase{"simple Enum is dropped", "<TypeSimple name=\"V\" size=\"2\" typeclass=\"Enum\"/>",
                 ""},
        TypeCase{"size is required", "<TypeSimple name=\"V\" typeclass=\"Int\"/>", ""},
        TypeCase{"Enum of a declared base",
                 INT_T "<TypeUserDef name=\"V\" size=\"2\" typeclass=\"Enum\" basetype=\"I\"/>",
                 "v 0004 b8 s2 o0 'V'\n"},
        TypeCase{"Enum of a later base",
                 "<TypeUserDef name=\"V\" size=\"2\" typeclass=\"Enum\" basetype=\"I\"/>" INT_T,
                 ""},
        TypeCase{"typeclass compared exactly",
                 INT_T "<TypeUserDef name=\"V\" size=\"2\" typeclass=\"enum\" basetype=\"I\"/>",
                 ""},
        TypeCase{"member of a later type, negative offset",
                 "<TypeUserDef name=\"V\" size=\"2\" typeclass=\"Userdef\">"
                 "<UserDefElement iecname=\"m\" type=\"I\" byteoffset=\"-4\"/></TypeUserDef>" INT_T,
                 "v 8000 b29 s2 o0 'V'\n  m 0004 b8 s2 o0 'I'\n"},
        TypeCase{"offset beyond int range is clamped",
                 INT_T
                 "<TypeUserDef name=\"V\" size=\"2\" typeclass=\"Userdef\">"
                 "<UserDefElement iecname=\"m\" type=\"I\" byteoffset=\"99999999999999999999\"/>"
                 "</TypeUserDef>",
                 "v 8000 b29 s2 o0 'V'\n  m 0004 b8 s2 o2147483647 'I'\n"},
        TypeCase{"structure without members",
                 "<TypeUserDef name=\"V\" size=\"0\" typeclass=\"Userdef\"/>", ""},
        TypeCase{
            "four dimensions keep three",
            INT_T
            "<TypeArray name=\"V\" size=\"2\" typeclass=\"Array\" basetype=\"I\">"
            "<ArrayDim minrange=\"0\" maxrange=\"1\"/><ArrayDim minrange=\"1\" maxrange=\"2\"/>"
            "<ArrayDim minrange=\"2\" maxrange=\"3\"/><ArrayDim minrange=\"3\" maxrange=\"4\"/>"
            "</TypeArray>",
            "v[0..1,1..2,2..3] 2004 b8 s2 o0 'V'\n"},
        TypeCase{"array of a later element, large bounds",
                 "<TypeArray name=\"V\" size=\"20\" typeclass=\"Array\" basetype=\"I\">"
                 "<ArrayDim minrange=\"65526\" maxrange=\"65535\"/></TypeArray>" INT_T,
                 "v[65526..65535] 1004 b8 s20 o0 'V'\n"},
        TypeCase{"dimension without maxrange",
                 INT_T
                 "<TypeArray name=\"V\" size=\"2\" typeclass=\"Array\" basetype=\"I\">"
                 "<ArrayDim minrange=\"0\" maxrange=\"1\"/><ArrayDim minrange=\"0\"/></TypeArray>",
                 ""},
        TypeCase{"no dimension",
                 INT_T "<TypeArray name=\"V\" size=\"2\" typeclass=\"Array\" basetype=\"I\"/>", ""},
        TypeCase{"range beyond 16 bits",
                 INT_T "<TypeArray name=\"V\" size=\"2\" typeclass=\"Array\" basetype=\"I\">"
                       "<ArrayDim minrange=\"0\" maxrange=\"4000000000\"/></TypeArray>",
                 ""},
        TypeCase{"reversed range",
                 INT_T "<TypeArray name=\"V\" size=\"2\" typeclass=\"Array\" basetype=\"I\">"
                       "<ArrayDim minrange=\"5\" maxrange=\"1\"/></TypeArray>",
                 ""},
        // Unsigned 16-bit bounds cannot hold these: kept, they would read 65531..5 and
        // 65526..65531, so no subscript could reach or name an element.
        TypeCase{"negative lower bound",
                 INT_T "<TypeArray name=\"V\" size=\"22\" typeclass=\"Array\" basetype=\"I\">"
                       "<ArrayDim minrange=\"-5\" maxrange=\"5\"/></TypeArray>",
                 ""},
        TypeCase{"negative bounds",
                 INT_T "<TypeArray name=\"V\" size=\"12\" typeclass=\"Array\" basetype=\"I\">"
                       "<ArrayDim minrange=\"0\" maxrange=\"1\"/>"
                       "<ArrayDim minrange=\"-10\" maxrange=\"-5\"/></TypeArray>",
                 ""},
        TypeCase{"element type never declared",
                 "<TypeArray name=\"V\" size=\"2\" typeclass=\"Array\" basetype=\"X\">"
                 "<ArrayDim minrange=\"0\" maxrange=\"1\"/></TypeArray>",
                 ""}));
#undef INT_T

// ToBaseType maps a typeclass text to the b code seen in Dump, with 32 for any text it does not
// recognise.
TEST(CodesysTypes, ToBaseTypeTable) {
    struct {
        const char* text;
        int code;
    } cases[] = {{"Bit", 0},          {"BOOL", 1},     {"byte", 2},       {"Word", 3},
                 {"DWord", 4},        {"LWord", 5},    {"SInt", 6},       {"USInt", 7},
                 {"Int", 8},          {"UINT", 9},     {"DInt", 10},      {"UDInt", 11},
                 {"LInt", 12},        {"ULInt", 13},   {"Real", 14},      {"LReal", 15},
                 {"Time", 17},        {"LTime", 16},   {"TimeOfDay", 18}, {"date", 19},
                 {"DateAndTime", 20}, {"TOD", 18},     {"tod", 32},       {"DT", 20},
                 {"LTOD", 21},        {"LDT", 22},     {"ldt", 32},       {"String", 23},
                 {"WString", 32},     {"Pointer", 25}, {"TIMER", 26},     {"Timer", 32},
                 {"COUNTER", 27},     {"Enum", 32},    {"", 32},          {"Int ", 32}};
    // Full names ignore case ("byte", "date", "UINT"), while TOD, DT, LTOD, LDT and TIMER match
    // only as written, so "tod", "ldt" and "Timer" give 32; a trailing blank is not trimmed, and
    // Time and LTime take 17 and 16.
    for (auto& c : cases)
        EXPECT_EQ(c.code, CTagHandleCodesys::ToBaseType(c.text)) << c.text;
    // A null text is accepted and gives the same 32.
    EXPECT_EQ(32, CTagHandleCodesys::ToBaseType(nullptr));
}

// ---- Node list ---------------------------------------------------------------------------

TEST(CodesysNodes, WithoutNodeListTheTreeIsOneApplicationNode) {
    // A header and an empty type list are enough for a successful load; the tree then holds one
    // Application node and nothing below it.
    CTagHandleCodesys h;
    ASSERT_EQ(1, Load(h, "<Symbolconfiguration><Header/><TypeList/></Symbolconfiguration>"));
    EXPECT_EQ("Application 0000\n", Dump(h));
    EXPECT_EQ(1u, h.Size());
}

TEST(CodesysNodes, FoldersFlagsDuplicatesAndNamelessFolders) {
    CTagHandleCodesys h;
    ASSERT_EQ(1,
              Load(h, Config("<TypeSimple name=\"I\" size=\"2\" typeclass=\"Int\"/>",
                             "<Node name=\"Motor\" nodeflags=\"Hidden NonAccessibleName\">"
                             "<Comment>folder comment</Comment><Node name=\"a\" type=\"I\"/></Node>"
                             "<Node name=\"MOTOR\"><Node name=\"b\" type=\"I\"/></Node>"
                             "<Node nodeflags=\"nonaccessiblename\"><Node name=\"lost\"/></Node>"
                             "<Node name=\"Pump\" nodeflags=\"nonaccessiblename\"/>"
                             "<Other name=\"x\"><Node name=\"skipped\"/></Other>")));
    // Motor and MOTOR become one folder holding both a and b, so folder names match regardless of
    // case and the later folder's children join the first; the nameless folder goes with its child
    // lost, the empty folder Pump stays, and the Other element is skipped with everything inside
    // it.
    EXPECT_EQ("Motor C000\n  a 0004 b8 s2 o0 'I'\n  b 0004 b8 s2 o0 'I'\nPump 8000\n", Dump(h));
    // Motor, a, b and Pump.
    EXPECT_EQ(4u, h.Size());
}

TEST(CodesysNodes, DirectAddressesOnlyWhenAskedAndOnlyOnTheVariable) {
    std::string text =
        Config("<TypeSimple name=\"I\" size=\"2\" typeclass=\"Int\"/>"
               "<TypeUserDef name=\"S\" size=\"2\" typeclass=\"Userdef\">"
               "<UserDefElement iecname=\"m\" type=\"I\" byteoffset=\"0\"/></TypeUserDef>",
               "<Node name=\"w\" type=\"S\" directaddress=\"WX10\"/>"
               "<Node name=\"u\" type=\"I\" directaddress=\"UD4\"/>"
               "<Node name=\"x\" type=\"I\" directaddress=\"w10\"/>");
    CTagHandleCodesys h;
    // With direct addressing on, each variable shows its address text, and WX10 and UD4 also
    // change the hex field while w10 does not; the member m carries no address of its own.
    ASSERT_EQ(1, Load(h, text, 1));
    EXPECT_EQ("w 8C00 b29 s2 o0 'S' @WX10\n  m 0004 b8 s2 o0 'I'\nu 0C04 b8 s2 o0 'I' @UD4\n"
              "x 0004 b8 s2 o0 'I' @w10\n",
              Dump(h));
    // Reloading the same text into the same handle with the flag off drops every address and the
    // changed hex fields.
    ASSERT_EQ(1, Load(h, text, 0));
    EXPECT_EQ(
        "w 8000 b29 s2 o0 'S'\n  m 0004 b8 s2 o0 'I'\nu 0004 b8 s2 o0 'I'\nx 0004 b8 s2 o0 'I'\n",
        Dump(h));
    // GetDirectAddress reports the flag of the last load.
    EXPECT_EQ(0, h.GetDirectAddress());
}

namespace {
// Wraps inner in count folders named f0 onward, each closed after the content, so inner sits count
// levels down.
std::string NestedFolders(int count, const std::string& inner) {
    std::string s;
    for (int i = 0; i < count; ++i)
        s += "<Node name=\"f" + std::to_string(i) + "\">";
    s += inner;
    for (int i = 0; i < count; ++i)
        s += "</Node>";
    return s;
}
// Deepest level in the tree (the tree walks themselves stop at 30 levels).
int Depth(CTagHandleCodesys& h) {
    std::stringstream dump(Dump(h));
    size_t deepest = 0;
    for (std::string line; std::getline(dump, line);)
        deepest = std::max(deepest, line.find_first_not_of(' ') / 2);
    return int(deepest);
}
} // namespace

TEST(CodesysNodes, ThirtyNestedNodesAndNoMore) {
    CTagHandleCodesys h;
    // Thirty folders, each inside the last, fill levels 0 to 29 and all load.
    ASSERT_EQ(1, Load(h, Config("", NestedFolders(30, ""))));
    EXPECT_EQ(30u, h.Size());
    // Of 45 nested folders the first 30 still load, and Depth then reports 29 because levels count
    // from 0.
    ASSERT_EQ(1, Load(h, Config("", NestedFolders(45, ""))));
    EXPECT_EQ(30u, h.Size()); // the deeper ones are refused, nothing overruns
    EXPECT_EQ(29, Depth(h));
}

TEST(CodesysNodes, DeepTypesInDeepFoldersStayWithinTheLevels) {
    // A chain of 40 nested structure types under 29 folders: the type walk's 30 levels
    // end it at level 58, inside the tree's 60.
    std::string types = "<TypeSimple name=\"I\" size=\"2\" typeclass=\"Int\"/>";
    // S0 holds a member m of type S1, and so on to S39, whose member is the Int I.
    for (int i = 0; i < 40; ++i)
        types += "<TypeUserDef name=\"S" + std::to_string(i) +
                 "\" size=\"2\" typeclass=\"Userdef\"><UserDefElement iecname=\"m\" type=\"" +
                 (i == 39 ? std::string("I") : "S" + std::to_string(i + 1)) +
                 "\" byteoffset=\"0\"/></TypeUserDef>";
    CTagHandleCodesys h;
    // The 29 folders take levels 0 to 28, and v level 29.
    ASSERT_EQ(1, Load(h, Config(types, NestedFolders(29, "<Node name=\"v\" type=\"S0\"/>"))));
    EXPECT_EQ(58, Depth(h));
    // 29 folders, plus v, plus the 29 members on levels 30 to 58.
    EXPECT_EQ(59u, h.Size());
}

TEST(CodesysNodes, ExplodingAndSelfReferencingTypesStayBounded) {
    // Each level doubles: 2^30 members if walked in full.
    std::string types = "<TypeSimple name=\"I\" size=\"2\" typeclass=\"Int\"/>";
    // E29's two members are Int, so E0 spans 30 levels of two members each.
    for (int i = 0; i < 30; ++i) {
        std::string next = i == 29 ? "I" : "E" + std::to_string(i + 1);
        types += "<TypeUserDef name=\"E" + std::to_string(i) +
                 "\" size=\"4\" typeclass=\"Userdef\"><UserDefElement iecname=\"a\" type=\"" +
                 next + "\"/><UserDefElement iecname=\"b\" type=\"" + next + "\"/></TypeUserDef>";
    }
    types += "<TypeUserDef name=\"SELF\" size=\"4\" typeclass=\"Userdef\">"
             "<UserDefElement iecname=\"x\" type=\"I\"/><UserDefElement iecname=\"me\" "
             "type=\"SELF\"/></TypeUserDef>";
    std::string nodes;
    // Two hundred variables of E0, each far past any node limit if it were expanded.
    for (int i = 0; i < 200; ++i)
        nodes += "<Node name=\"big" + std::to_string(i) + "\" type=\"E0\"/>";
    // small uses E20: ten doubling levels, 2046 members plus itself; self uses SELF, whose member
    // me is SELF again.
    nodes += "<Node name=\"small\" type=\"E20\"/><Node name=\"self\" type=\"SELF\"/>";
    CTagHandleCodesys h;
    ASSERT_EQ(1, Load(h, Config(types, nodes)));
    // No node of big0 is in the tree: the variable is left out whole rather than cut short.
    EXPECT_EQ(nullptr, h.Search(L"big0", 0, 0, L'.'));
    // Nine member steps from E20 reach an E29 node, so small was expanded to full depth.
    EXPECT_NE(nullptr, h.Search(L"small.a.b.a.b.a.b.a.b.a", 0, 0, L'.'));
    // The self-referencing type still yields its x member.
    EXPECT_NE(nullptr, h.Search(L"self.x", 0, 0, L'.'));
    // small alone is 2047 nodes; staying under 5000 means none of the big variables was expanded.
    EXPECT_LT(h.Size(), 5000u);
}

TEST(CodesysNodes, NodeLimitLeavesOutWholeVariablesThatDoNotFit) {
    // Puts the process-wide limit back to its default when the test ends, even if an ASSERT
    // returns early.
    struct Restore {
        ~Restore() { CTagHandleCodesys::SetMaxLoadNodes(0); }
    } restore;
    // E<k> is a structure of two E<k+1> members; E5 is an Int. E3 thus takes 7 nodes, E1 31.
    std::string types = "<TypeSimple name=\"E5\" size=\"2\" typeclass=\"Int\"/>";
    // Declared from E4 down to E0, so each E<k> follows the E<k+1> it uses.
    for (int i = 4; i >= 0; --i) {
        std::string next = "E" + std::to_string(i + 1);
        types += "<TypeUserDef name=\"E" + std::to_string(i) +
                 "\" size=\"4\" typeclass=\"Userdef\"><UserDefElement iecname=\"a\" type=\"" +
                 next + "\"/><UserDefElement iecname=\"b\" type=\"" + next + "\"/></TypeUserDef>";
    }
    const std::string nodes = "<Node name=\"P\"><Node name=\"small\" type=\"E3\"/>"
                              "<Node name=\"big\" type=\"E1\"/><Node name=\"last\" type=\"E5\"/>"
                              "</Node>";
    CTagHandleCodesys::SetMaxLoadNodes(20); // the folder, small (7) and last (1) fit; big not
    EXPECT_EQ(20u, CTagHandleCodesys::GetMaxLoadNodes());
    CTagHandleCodesys h;
    ASSERT_EQ(1, Load(h, Config(types, nodes)));
    EXPECT_NE(nullptr, h.Search(L"P.small.a.b", 0, 0, L'.'));
    EXPECT_EQ(nullptr, h.Search(L"P.big", 0, 0, L'.'));
    EXPECT_NE(nullptr, h.Search(L"P.last", 0, 0, L'.'));
    // P 1 + small 7 + last 1 = 9; big would have added 31.
    EXPECT_EQ(9u, h.Size());

    CTagHandleCodesys::SetMaxLoadNodes(0); // back to the default: everything fits
    ASSERT_EQ(1, Load(h, Config(types, nodes)));
    // Four a steps from E1 reach the Int leaf of E5.
    EXPECT_NE(nullptr, h.Search(L"P.big.a.a.a.a", 0, 0, L'.'));
    // 1 + 7 + 31 + 1 = 40, with big included this time.
    EXPECT_EQ(40u, h.Size());
}

TEST(CodesysNodes, SecondLoadLeavesNothingOfTheFirst) {
    CTagHandleCodesys h;
    CTagNode* root = h.GetRoot();
    // The narrow-path overload loads the export; root was taken before the first load.
    ASSERT_EQ(1, h.LoadXml(kExportPath.c_str(), 1));
    // The root node object stays the same across loads; its children point to it.
    EXPECT_EQ(root, h.GetRoot());
    EXPECT_EQ(root, root->GetChild()->GetParent());
    ASSERT_EQ(1, Load(h, "<Symbolconfiguration><Header/><NodeList><Node name=\"only\"/>"
                         "</NodeList></Symbolconfiguration>"));
    EXPECT_EQ("only 8000\n", Dump(h));
    // The second text names no project, so the old name is gone, not kept.
    EXPECT_EQ(nullptr, h.GetProjName());
    EXPECT_EQ(nullptr, h.m_TypeNames);
    EXPECT_EQ(0, h.GetDirectAddress());
    // No node of the first load is reachable by name.
    EXPECT_EQ(nullptr, h.Search(L"Application", 0, 0, L'.'));
}

// ---- Bytes and host documents ----------------------------------------------------------------

namespace {

// Everything a load leaves behind, as text: tree, records, type count, project texts.
std::string Everything(CTagHandleCodesys& h) {
    // Dump first, then the type count, the four project texts with null shown as (null), and each
    // report reason with its count.
    std::string out = Dump(h) + "types " + std::to_string(h.GetTypeCount()) + "\n";
    for (const char* t : {h.GetProjName(), h.GetAppName(), h.GetDevName(), h.GetDevType()})
        out += std::string(t ? t : "(null)") + "\n";
    for (const LoadReport::Entry& e : h.GetLoadReport().Entries())
        out += std::string(e.reason->id) + " " + std::to_string(e.count) + "\n";
    return out;
}

// Loads text as a host would hand it over: parsed by TinyXML, then LoadXml(doc).
int LoadAsHost(CTagHandleCodesys& h, const std::string& text, int directAddress = 0) {
    TiXmlDocument doc;
    doc.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    // A TinyXML parse error gives -1, distinct from LoadXml's 0 for a refused document, so a
    // failure shows which side refused.
    return doc.Error() ? -1 : h.LoadXml(&doc, directAddress);
}

} // namespace

TEST(CodesysHostDocument, SameResultAsTheBytes) {
    // A sample, the export fixture and a file of text rules, each read as bytes.
    const std::string files[] = {
        TAGSYMBOLS_SOURCE_DIR "/samples/bottling_line.xml",
        kExportPath,
        TAGSYMBOLS_SOURCE_DIR "/tests/sources/data/codesys_text_rules.xml",
    };
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const std::string text = ReadFile(path);
        // Both direct-address settings, each into two fresh handles.
        for (int direct : {0, 1}) {
            CTagHandleCodesys bytes, host;
            ASSERT_EQ(1, Load(bytes, text, direct));
            ASSERT_EQ(1, LoadAsHost(host, text, direct));
            EXPECT_EQ(Everything(bytes), Everything(host));
            // More than three nodes keeps the comparison from passing on two equally empty trees.
            EXPECT_GT(bytes.Size(), 3u);
        }
    }
}

TEST(CodesysHostDocument, TextsReadTheSameWhicheverParserReadThem) {
    struct Case {
        const char* what;
        std::string comment;  // content of the Comment element
        const char* expected; // null: no comment
    };
    // The expectations show blank runs collapsed and trimmed, blanks written as character
    // references kept, CDATA kept verbatim, a leading XML comment skipped, and only one text run
    // read: the text up to the next comment or CDATA, or the CDATA itself when only blanks precede
    // it, and nothing when an element comes first or only blanks remain.
    const Case cases[] = {
        {"blank runs", "  one \t two\r\n three  ", "one two three"},
        {"blanks written as references stay", "a&#10;b&#13;&#10;c&#9;", "a\nb\r\nc\t"},
        {"references beside blanks", "a  &#32; b", "a   b"},
        {"entities", "&lt;&gt;&amp;&quot;&apos;&#x41;&#66;", "<>&\"'AB"},
        {"multi-byte references", "&#228;&#x20AC;&#x1F600;",
         "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"CDATA as it stands", "<![CDATA[  keep   <this>  ]]>", "  keep   <this>  "},
        {"empty CDATA", "<![CDATA[]]>", ""},
        {"blank text before CDATA", "  <![CDATA[x]]>", "x"},
        {"text before CDATA", " a <![CDATA[b]]>", "a"},
        {"XML comment first", "<!-- no -->after", "after"},
        {"text around a comment", "one<!-- x -->two", "one"},
        {"only blanks", "   ", nullptr},
        {"only a referenced blank", " &#32; ", nullptr},
        {"element first", "<b>x</b>tail", nullptr},
        {"leading marks", "\xEF\xBB\xBF  marked", "marked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text =
            Config("<TypeSimple name=\"I\" size=\"2\" typeclass=\"Int\"/>",
                   "<Node name=\"v\" type=\"I\"><Comment>" + c.comment + "</Comment></Node>");
        CTagHandleCodesys bytes, host;
        ASSERT_EQ(1, Load(bytes, text));
        ASSERT_EQ(1, LoadAsHost(host, text));
        // The expected text is checked on the bytes load; the host load is held to it through
        // Everything, whose Dump lines carry the comment.
        const char* got = bytes.GetCommentTextM(bytes.GetRoot());
        if (c.expected) {
            ASSERT_TRUE(got);
            EXPECT_EQ(std::string(c.expected), got);
        } else {
            EXPECT_EQ(nullptr, got);
        }
        EXPECT_EQ(Everything(bytes), Everything(host));
    }
}

TEST(CodesysHostDocument, AttributeValuesKeepLineBreaksAndReplaceReferences) {
    // name holds CRLF, a lone CR and a tab; appname holds a predefined entity, a hex character
    // reference and an entity that is not defined.
    const std::string text = "<Symbolconfiguration><Header><ProjectInfo name=\"l1\r\nl2\rl3\tx\" "
                             "appname=\"a&amp;b&#x41;&unknown;\"/></Header></Symbolconfiguration>";
    CTagHandleCodesys bytes, host;
    ASSERT_EQ(1, Load(bytes, text));
    // Both kinds of line end become LF, while the tab stays.
    EXPECT_STREQ("l1\nl2\nl3\tx", bytes.GetProjName());
    EXPECT_STREQ("a&bA&unknown;", bytes.GetAppName()); // an unknown entity stays as written
    // The host document carries only the name attribute, and its value must read the same as from
    // the bytes.
    ASSERT_EQ(1, LoadAsHost(host,
                            "<Symbolconfiguration><Header><ProjectInfo name=\"l1\r\nl2\rl3\tx\"/>"
                            "</Header></Symbolconfiguration>"));
    EXPECT_STREQ(bytes.GetProjName(), host.GetProjName());
}

TEST(CodesysHostDocument, HostThatKeepsBlanksGetsTheSameTree) {
    const std::string text = ReadFile(kExportPath);
    CTagHandleCodesys bytes, host;
    ASSERT_EQ(1, Load(bytes, text));
    // Condensing is a global TinyXML setting; with it off, the host's text nodes keep their blank
    // runs.
    TiXmlBase::SetCondenseWhiteSpace(false);
    const int result = LoadAsHost(host, text);
    // Restored before the ASSERT so that a failure cannot leave later tests with blanks kept.
    TiXmlBase::SetCondenseWhiteSpace(true);
    ASSERT_EQ(1, result);
    EXPECT_EQ(Everything(bytes), Everything(host));
}

// ---- What a load leaves out ------------------------------------------------------------------

namespace {

// One line per reason: id, kind, count, then the examples as name@line:column.
std::string ReportText(const LoadReport& r) {
    std::string out;
    for (const LoadReport::Entry& e : r.Entries()) {
        // The kind renders as type, variable or object in the expectations below.
        out += std::string(e.reason->id) + " " + LoadReport::KindName(e.reason->kind) + " " +
               std::to_string(e.count) + ":";
        for (const LoadReport::Example& x : e.examples)
            out += " " + x.name + "@" + std::to_string(x.line) + ":" + std::to_string(x.column);
        out += "\n";
    }
    return out;
}

// Typed Node elements of a file (the variables it describes).
size_t TypedNodes(const std::string& text) {
    // \s after Node keeps NodeList out, \b before type keeps basetype from matching, and [^>]*
    // keeps the attribute within the same start tag.
    static const std::regex typed(R"(<Node\s[^>]*\btype=")");
    return size_t(std::distance(std::sregex_iterator(text.begin(), text.end(), typed),
                                std::sregex_iterator()));
}

// Variables the tree holds: typed nodes right below a folder (or at the top). Each must be
// the first of its name among its siblings, or a reference could never reach it.
size_t VariablesInTree(CTagHandleCodesys& h) {
    std::vector<CTagNode*> nodes;
    h.GetAllNodes(&nodes);
    size_t n = 0;
    for (CTagNode* node : nodes) {
        if (!CTagHandle::GetTagInfo(node)) continue;
        // A node whose parent has tag info is a member of a variable, not a variable itself.
        if (node->GetParent() && CTagHandle::GetTagInfo(node->GetParent())) continue;
        // Top-level siblings start at GetRoot, the first top-level node.
        CTagNode* first = node->GetParent() ? node->GetParent()->GetChild() : h.GetRoot();
        // Walks the siblings before node; an earlier sibling of the same name would hide it from
        // any lookup by path.
        for (; first != node && first; first = first->GetNext())
            EXPECT_NE(std::wstring(first->GetNameTextRef()), node->GetNameTextRef())
                << "shadowed: " << codesystest::Utf8(node->GetNameTextRef());
        ++n;
    }
    return n;
}

} // namespace

TEST(CodesysReport, EachTraitLeftOutIsNamedWithItsPlace) {
    const std::string path = TAGSYMBOLS_SOURCE_DIR "/tests/sources/data/codesys_left_out.xml";
    CTagHandleCodesys h;
    ASSERT_EQ(1, h.LoadXml(path.c_str(), 1));
    // Everything else in the file is left out; each report line below names a reason, its kind and
    // count, then its examples placed by line and column.
    EXPECT_EQ("Application 8000\n"
              "  VARMECHS 8000\n"
              "    mechZE2 0004 b8 s2 o0 'INT' @%MB127\n"
              "    between 0004 b8 s2 o0 'INT' @%MB130\n"
              "  PLC_PRG 8000\n"
              "    mixed 8000 b29 s4 o0 'ST_Mixed'\n"
              "      ok 0004 b8 s2 o0 'INT'\n",
              Dump(h));
    // member-left-out carries no place, shown as 0:0, and the nameless variable and folder appear
    // with an empty name before the @.
    EXPECT_EQ("type-unmapped type 2: T_WSTRING@6:5 T_E_COLOR@7:5\n"
              "type-empty type 2: T_FB_EMPTY@8:5 T_ST_EMPTY@9:5\n"
              "member-duplicate type 1: T_ST_MIXED.OK@13:7\n"
              "member-left-out type 1: T_ST_MIXED.text@0:0\n"
              "duplicate-name variable 2: Between@21:9 mechZE2@22:9\n"
              "empty-type variable 2: fbIdle@25:9 stNothing@26:9\n"
              "unmapped-type variable 2: wsLabel@27:9 eColor@28:9\n"
              "missing-type variable 1: lost@30:9\n"
              "no-name variable 1: @31:9\n"
              "inside-left-out variable 2: grouped@32:16 inNameless@34:13\n"
              "folder-no-name object 1: @34:7\n",
              ReportText(h.GetLoadReport()));
    // The second mechZE2 (%MB133) is nowhere in the tree: the reference finds the first.
    CTagNode* found = h.LookupTagAddress(1, "Application.VARMECHS.mechZE2", nullptr, nullptr, 1);
    ASSERT_TRUE(found);
    // The address text is that of the first mechZE2.
    EXPECT_STREQ("%MB127", h.ResolveAddress(found, nullptr, 0, nullptr, nullptr));

    // A host's document gives the same counts and examples (places as its parser saw them).
    TiXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile(path.c_str()));
    CTagHandleCodesys host;
    ASSERT_EQ(1, host.LoadXml(&doc, 1));
    EXPECT_EQ(ReportText(h.GetLoadReport()), ReportText(host.GetLoadReport()));
}

TEST(CodesysReport, ExamplesStopAtFiveAndCountsGoOn) {
    std::string nodes;
    // Twelve variables of the one WString type, all inside folder f.
    for (int i = 0; i < 12; ++i)
        nodes += "<Node name=\"w" + std::to_string(i) + "\" type=\"W\"/>";
    CTagHandleCodesys h;
    ASSERT_EQ(1, Load(h, Config("<TypeSimple name=\"W\" size=\"2\" typeclass=\"WString\"/>",
                                "<Node name=\"f\">" + nodes + "</Node>")));
    // Two entries: the first for the unmapped type itself, the second for the twelve variables
    // that use it.
    ASSERT_EQ(2u, h.GetLoadReport().Entries().size());
    const LoadReport::Entry& e = h.GetLoadReport().Entries()[1];
    EXPECT_STREQ("unmapped-type", e.reason->id);
    EXPECT_EQ(12u, e.count);
    // Examples stop at MaxExamples while the count goes on to 12.
    ASSERT_EQ(size_t(LoadReport::MaxExamples), e.examples.size());
    // The fifth example is w4, so the kept examples are the first met in document order.
    EXPECT_EQ("w4", e.examples[4].name);
}

TEST(CodesysReport, LimitsAndNamesLeftOut) {
    const std::string types = "<TypeSimple name=\"I\" size=\"2\" typeclass=\"Int\"/>";
    std::string deep, closeDeep;
    for (int i = 0; i < 100000; ++i) { // walked without recursion
        deep += "<Node name=\"d" + std::to_string(i) + "\">";
        closeDeep += "</Node>";
    }
    // 300 characters is too long for a variable or a folder name.
    const std::string longName(300, 'x');
    struct Case {
        const char* what;
        std::string nodes;
        const char* id;
        unsigned long long count;
    };
    // Each case must record its reason exactly once; the report is printed when it does not.
    const Case cases[] = {
        {"nested 100,000 deep", deep + "<Node name=\"v\" type=\"I\"/>" + closeDeep, "too-deep", 1},
        {"variable name too long",
         "<Node name=\"f\"><Node name=\"" + longName + "\" type=\"I\"/></Node>", "name-too-long",
         1},
        {"folder name too long",
         "<Node name=\"" + longName + "\"><Node name=\"v\" type=\"I\"/></Node>",
         "folder-name-too-long", 1},
        {"same name as an earlier folder",
         "<Node name=\"f\"><Node name=\"a\"/><Node name=\"b\"/>"
         "<Node name=\"a\" type=\"I\"/></Node>",
         "duplicate-name", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTagHandleCodesys h;
        ASSERT_EQ(1, Load(h, Config(types, c.nodes)));
        EXPECT_EQ(c.count, h.GetLoadReport().Count(c.id)) << ReportText(h.GetLoadReport());
    }
    // The node limit: variables that do not fit are counted, with what follows them.
    CTagHandleCodesys::SetMaxLoadNodes(3);
    CTagHandleCodesys h;
    const int result = Load(h, Config(types, "<Node name=\"f\"><Node name=\"a\" type=\"I\"/>"
                                             "<Node name=\"b\" type=\"I\"/><Node name=\"c\" "
                                             "type=\"I\"/><Node name=\"g\"><Node name=\"d\" "
                                             "type=\"I\"/></Node></Node>"));
    // Reset before the ASSERT so that a failure cannot leave the limit at 3 for later tests.
    CTagHandleCodesys::SetMaxLoadNodes(0);
    ASSERT_EQ(1, result);
    // f, a and b take the three nodes; the count of 2 is c and d, the variables met after the
    // limit is reached.
    EXPECT_EQ(2u, h.GetLoadReport().Count("node-limit")) << ReportText(h.GetLoadReport());
}

TEST(CodesysReport, EveryVariableIsInTheTreeOrCounted) {
    // Every symbol configuration among the samples, the fixtures and the fuzz seeds (the
    // other files are NodeSets or refused), and generated files.
    std::vector<std::pair<std::string, std::string>> files;
    const std::string root = TAGSYMBOLS_SOURCE_DIR;
    for (const char* dir : {"/samples", "/tests/sources/data", "/tests/apps/data",
                            "/tests/document/data", "/fuzz/seeds/codesys"})
        for (const auto& f : std::filesystem::directory_iterator(root + dir))
            if (f.path().extension() == ".xml")
                files.push_back({f.path().string(), ReadFile(f.path().string())});
    // Two generated files of 3000 variables, one with a single program and one with seven.
    for (int programs : {1, 7}) {
        SymbolFileShape shape;
        shape.variables = 3000;
        shape.programs = programs;
        files.push_back({"generated", GenerateSymbolFile(shape)});
    }
    size_t loaded = 0;
    for (const auto& f : files) {
        SCOPED_TRACE(f.first);
        CTagHandleCodesys h;
        // Files the loader refuses are skipped.
        if (Load(h, f.second) != 1) continue;
        ++loaded;
        // Every typed Node of the text is either a variable in the tree or part of a Variable-kind
        // count in the report, never both and never neither.
        EXPECT_EQ(TypedNodes(f.second),
                  VariablesInTree(h) + h.GetLoadReport().Count(LoadItemKind::Variable))
            << ReportText(h.GetLoadReport());
    }
    // At least 15 loads must succeed, so the check cannot pass by skipping every file.
    EXPECT_GE(loaded, 15u);
}

TEST(CodesysReport, FailedLoadKeepsThePreviousReport) {
    CTagHandleCodesys h;
    // This file leaves a non-empty report.
    ASSERT_EQ(1, h.LoadXml((TAGSYMBOLS_SOURCE_DIR +
                            std::string("/tests/sources/data/codesys_left_out.xml"))
                               .c_str(),
                           0));
    const std::string before = ReportText(h.GetLoadReport());
    // An unclosed root element fails, and the report of the previous load stays.
    EXPECT_EQ(0, Load(h, "<Symbolconfiguration>"));
    EXPECT_EQ(before, ReportText(h.GetLoadReport()));
    ASSERT_EQ(1, Load(h, Config("", "")));
    // A successful load of an empty configuration starts a new, empty report.
    EXPECT_TRUE(h.GetLoadReport().Empty());
}

// ---- Bad input -----------------------------------------------------------------------------

TEST(CodesysBadInput, RefusedInputKeepsThePreviousContent) {
    // The export is loaded first; every refused case below must leave its tree, project name and
    // direct flag as they were.
    std::string good = ReadFile(kExportPath);
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    std::string manyAttributes = "<Symbolconfiguration><Header/><NodeList><Node";
    for (int i = 0; i < 200; ++i)
        manyAttributes += " a" + std::to_string(i) + "=\"\"";
    manyAttributes += "/></NodeList></Symbolconfiguration>";
    std::string garbage;
    // Deterministic bytes: i times 7919, modulo 256.
    for (int i = 0; i < 4096; ++i)
        garbage += char((i * 7919) % 256);
    // The length is given because the UTF-16 bytes contain zeros that would end the literal.
    std::string utf16("\xFF\xFE<\0S\0y\0m\0", 10);
    const std::pair<const char*, std::string> cases[] = {
        {"not XML", "hello world"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"truncated at the end", good.substr(0, good.size() - 30)},
        {"binary garbage", garbage},
        {"UTF-16", utf16},
        {"no root", "<Other><Header/></Other>"},
        {"root only in a comment", "<!--Symbolconfiguration--><Other/>"},
        {"no header", "<Symbolconfiguration><NodeList/></Symbolconfiguration>"},
        {"header of the wrong case", "<Symbolconfiguration><header/></Symbolconfiguration>"},
        {"deep nesting", deep + "<Symbolconfiguration><Header/></Symbolconfiguration>"},
        {"only a declaration", "<?xml version=\"1.0\"?>"},
    };
    CTagHandleCodesys h;
    ASSERT_EQ(1, h.LoadXml(kExportPath.c_str(), 1));
    for (auto& c : cases) {
        // Each refused case returns 0 and changes nothing.
        EXPECT_EQ(0, Load(h, c.second)) << c.first;
        EXPECT_EQ(kExportTree, Dump(h)) << c.first;
        EXPECT_STREQ("Bottling", h.GetProjName()) << c.first;
        EXPECT_EQ(1, h.GetDirectAddress()) << c.first;
    }
    // Null or missing input through each overload also returns 0.
    EXPECT_EQ(0, h.LoadBuffer(0, nullptr, 0));
    EXPECT_EQ(0, h.LoadXml(static_cast<const char*>(nullptr), 0));
    EXPECT_EQ(0, h.LoadXml(L"/nonexistent/file.xml", 0));
    EXPECT_EQ(0, h.LoadXml(static_cast<const TiXmlDocument*>(nullptr), 0));
    EXPECT_EQ(kExportTree, Dump(h));
    // Many attributes are no reason to refuse a file.
    EXPECT_EQ(1, Load(h, manyAttributes));
}

// Loads text that ends right before an unreadable page, so that any read past the
// terminator crashes instead of passing unnoticed (the XML parser is not instrumented).
int LoadAtPageEnd(CTagHandleCodesys& h, const std::string& text) {
    // The system page size places the text against a guard page.
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Pages needed for text plus terminator, rounded up: with 4096-byte pages, 10 bytes of text
    // need 1 page.
    const size_t pages = (text.size() + 1 + page - 1) / page;
    // One page more than needed is mapped; that last page becomes the guard.
    char* base = static_cast<char*>(mmap(nullptr, (pages + 1) * page, PROT_READ | PROT_WRITE,
                                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base == MAP_FAILED) return -1;
    // The page right after the text is made unreadable.
    mprotect(base + pages * page, page, PROT_NONE);
    // The terminator lands on the last byte before the guard: for 10 bytes and 4096-byte pages,
    // buf starts at 4085 and the terminator sits at 4095.
    char* buf = base + pages * page - (text.size() + 1);
    std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = '\0';
    // The length passed excludes the terminator.
    const int result = h.LoadBuffer(long(text.size()), buf, 0);
    // The whole mapping, guard page included, is released before the result is returned.
    munmap(base, (pages + 1) * page);
    return result;
}

TEST(CodesysBadInput, MultiByteSequenceCutOffByTheEndIsRefusedWithoutOverreading) {
    const std::string bom = "\xEF\xBB\xBF";
    // A complete document whose trailing XML comment holds a complete two-byte sequence.
    const std::string good = bom + Config("", "<Node name=\"f\"/>") + "<!-- \xC3\xBC -->";
    struct Case {
        std::string text;
        int result;
    };
    // The first three end inside a multi-byte sequence and must be refused; bytes after the closed
    // root element are not read, so a cut sequence there still loads.
    const Case cases[] = {
        {bom + "<S x=\"\xE0", 0},     // found by fuzzing: read past the end
        {bom + "<S x=\"\xF0\x9F", 0}, // four-byte sequence, two bytes given
        {bom + "<S>\xC3", 0},         // in element text
        {good + "\xE2\x82", 1},       // text after the document is not read
        {good, 1},                    // complete sequences near the end are fine
    };
    for (const Case& c : cases) {
        CTagHandleCodesys h;
        EXPECT_EQ(c.result, LoadAtPageEnd(h, c.text)) << c.text;
    }
    std::ifstream file(std::string(TAGSYMBOLS_SOURCE_DIR) +
                           "/tests/sources/data/truncated_utf8_tail.xml",
                       std::ios::binary);
    std::stringstream found;
    found << file.rdbuf();
    CTagHandleCodesys h;
    // The stored fixture ends the same way and must also be refused.
    EXPECT_EQ(0, LoadAtPageEnd(h, found.str()));
}

TEST(CodesysBadInput, FailedLoadsSayWhyAndWhere) {
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<e>";
    std::string wide = "<Symbolconfiguration\n  ";
    for (int i = 0; i < 1000; ++i)
        wide += " a" + std::to_string(i) + "=\"1\"";
    struct Case {
        std::string text;
        std::string reason; // start of GetLoadError
        int row, column;
    };
    // Rows and columns count from 1 where a place is given, as in the second case, where hello
    // starts on row 2, column 2; 0, 0 means no place, as for errors that are not XML errors and
    // for success.
    const std::vector<Case> cases = {
        {"", "empty input", 0, 0},
        {"  \n hello", "XML error: ", 2, 2},
        {"<Symbolconfiguration>\r\n<Header>\r\n</Symbolconfig>",
         "XML error: Start-end tags mismatch", 3, 3},
        {"<Symbolconfiguration>\r<Header>\r</Symbolconfig>", "XML error: Start-end tags mismatch",
         3, 3},
        // Deep nesting and many attributes are no errors in themselves.
        {deep + "</e>", "XML error: Start-end tags mismatch", 1, 300004},
        {wide + "><Header/></Symbolconfiguration>", "", 0, 0},
        {"\xEF\xBB\xBF<S x=\"\xC3\xA4\n\xE0", "XML error: ", 1, 7},
        {"<Other/>", "not a symbol configuration (no Symbolconfiguration element)", 0, 0},
        // The document ends at text after the root element, as it does for a host's parser.
        {"<?xml version=\"1.0\"?>\rA<Symbolconfiguration><Header/></Symbolconfiguration>",
         "XML error: text outside the root element", 2, 1},
        {"<Symbolconfiguration><Header/></Symbolconfiguration>tail<Other/>", "", 0, 0},
        {"<Symbolconfiguration/>", "no Header element in Symbolconfiguration", 0, 0},
        {Config("", ""), "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        CTagHandleCodesys h;
        const int result = Load(h, c.text);
        // An empty reason marks a case that must load.
        EXPECT_EQ(c.reason.empty() ? 1 : 0, result);
        EXPECT_EQ(0, std::string(h.GetLoadError()).compare(0, c.reason.size(), c.reason))
            << h.GetLoadError();
        if (c.reason.empty()) {
            // Success leaves the error text empty.
            EXPECT_STREQ("", h.GetLoadError());
        }
        EXPECT_EQ(c.row, h.GetLoadErrorRow());
        EXPECT_EQ(c.column, h.GetLoadErrorColumn());
    }
    CTagHandleCodesys h;
    // A wide path that cannot be read fails with its own reason.
    EXPECT_EQ(0, h.LoadXml(L"/nonexistent/symbols.xml", 0));
    EXPECT_EQ(0, std::strncmp(h.GetLoadError(), "cannot read the file", 20));
    // Narrow names that are no path say so too (each after a success, which clears it).
    for (const char* bad : {static_cast<const char*>(nullptr), "\x81\x8D\x8F\x90\x9D"}) {
        // Each bad name follows a success, which clears the error, so the text checked next comes
        // from the bad name alone.
        ASSERT_EQ(1, Load(h, Config("", "")));
        EXPECT_EQ(0, h.LoadXml(bad, 0));
        EXPECT_STRNE("", h.GetLoadError()) << (bad ? bad : "(null)");
    }
}

TEST(CodesysBadInput, ScanSeesTheNestingTheParserWouldBuild) {
    // Builds n openings followed by n closings.
    auto nest = [](int n, const std::string& open, const std::string& close) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += open;
        for (int i = 0; i < n; ++i)
            s += close;
        return s;
    };
    // 1000 nested levels pass and 1001 fail, while any number of siblings pass; closing tags
    // inside attribute values, comments, CDATA or a processing instruction, and a declaration or
    // BOM bytes inside a tag, must not lower the count.
    const std::pair<std::string, bool> cases[] = {
        {nest(1000, "<a>", "</a>"), true},
        {nest(1001, "<a>", "</a>"), false},
        {nest(5000, "<a/>", ""), true}, // siblings, not nesting
        {nest(5000, "<a x='1' y=2 />", ""), true},
        // Markup inside quoted values, comments, CDATA and declarations closes nothing.
        {nest(1001, "<a x=\"</a></a>\" y='/>'>", "</a>"), false},
        {nest(1001, "<a><!-- </a></a> -->", "</a>"), false},
        {nest(1001, "<a><![CDATA[</a></a>]]>", "</a>"), false},
        {nest(1001, "<a><?xml version=\"</a></a>\"?>", "</a>"), false},
        {nest(1001, "<a><!DOCTYPE x>", "</a>"), false},
        {nest(1001, "<a\xEF\xBB\xBF x='1'\xEF\xBB\xBF>", "</a>"), false},
        {"<a x='1'>text > more</a>", true},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.second, internal::XmlBufferParser::ShapeAcceptable(c.first.c_str()))
            << c.first.substr(0, 60);
}

// ---- Address resolution ------------------------------------------------------------------

TEST_F(CodesysExport, DirectAddressesWithByteAndBitOffsets) {
    // Worked offsets: valve.pos is 4 for valve plus 4 for pos, 8; counts[4] is (4 - 1) * 2 = 6
    // from lower bound 1; motors[1003].late is (1003 - 1000) * 24 + 12 = 84;
    // motors[1009].valve.pos is 9 * 24 + 8 = 224.
    struct {
        const wchar_t* path;
        const char* addr;
        int byteOffset, bitOffset;
    } cases[] = {
        {L"Application.PLC_PRG.motor", "D100", 0, 0},
        {L"Application.PLC_PRG.motor.valve.pos", "D100", 8, 0},
        {L"Application.PLC_PRG.counts[1]", "WX10", 0, 0},
        {L"Application.PLC_PRG.counts[4]", "WX10", 6, 0},
        {L"Application.PLC_PRG.motors[1003].late", "D200", 3 * 24 + 12, 0},
        {L"Application.PLC_PRG.motors[1009].valve.pos", "D200", 9 * 24 + 8, 0},
    };
    for (auto& c : cases) {
        CTagNode* n = Find(c.path);
        ASSERT_TRUE(n) << codesystest::Utf8(c.path);
        CTagDefinition::OffsetInfo info{-1, -1};
        int len = 0;
        // Members and elements report the address of the variable they belong to, with the offsets
        // locating them inside it.
        EXPECT_STREQ(c.addr, h.ResolveAddress(n, nullptr, 0, &len, &info));
        // len counts the terminator, so D100 gives 5.
        EXPECT_EQ(int(strlen(c.addr)) + 1, len);
        EXPECT_EQ(c.byteOffset, info.ByteOffset) << codesystest::Utf8(c.path);
        EXPECT_EQ(c.bitOffset, info.BitOffset) << codesystest::Utf8(c.path);
    }
}

TEST(CodesysResolve, MemberArraysOfIntAndBool) {
    // a sits at offset 0 and both arrays at 4, so b and c overlap inside S.
    std::string types =
        "<TypeSimple name=\"I\" size=\"2\" typeclass=\"Int\"/>"
        "<TypeSimple name=\"B\" size=\"1\" typeclass=\"Bool\"/>"
        "<TypeArray name=\"AI\" size=\"20\" typeclass=\"Array\" basetype=\"I\">"
        "<ArrayDim minrange=\"0\" maxrange=\"9\"/></TypeArray>"
        "<TypeArray name=\"AB\" size=\"25\" typeclass=\"Array\" basetype=\"B\">"
        "<ArrayDim minrange=\"0\" maxrange=\"199\"/></TypeArray>"
        "<TypeUserDef name=\"S\" size=\"40\" typeclass=\"Userdef\">"
        "<UserDefElement iecname=\"a\" type=\"I\" byteoffset=\"0\"/>"
        "<UserDefElement iecname=\"b\" type=\"AI\" byteoffset=\"4\"/>"
        "<UserDefElement iecname=\"c\" type=\"AB\" byteoffset=\"4\"/></TypeUserDef>";
    CTagHandleCodesys h;
    ASSERT_EQ(1, Load(h,
                      Config(types, "<Node name=\"s\" type=\"S\" directaddress=\"D100\"/>"
                                    "<Node name=\"free\" type=\"I\"/>"),
                      1));
    // s.b[3] lies at 4 + 3 * 2 = 10 within s, bit 0.
    struct {
        const wchar_t* path;
        int byteOffset, bitOffset;
    } cases[] = {
        {L"s.b[3]", 10, 0}, {L"s.c[130]", 20, 2}, {L"s.c[127]", 4, 127}, {L"s.c[0]", 4, 0}};
    for (auto& c : cases) {
        CTagNode* n = h.Search(c.path, 0, 1, L'.');
        ASSERT_TRUE(n);
        CTagDefinition::OffsetInfo info{-1, -1};
        EXPECT_STREQ("D100", h.ResolveAddress(n, nullptr, 0, nullptr, &info));
        EXPECT_EQ(c.byteOffset, info.ByteOffset) << codesystest::Utf8(c.path);
        EXPECT_EQ(c.bitOffset, info.BitOffset) << codesystest::Utf8(c.path);
    }

    // Copy into a caller buffer, cut after room characters.
    char out[8];
    int len = 0;
    // With room 2 only D1 is copied and terminated, and the returned pointer is the caller's
    // buffer.
    EXPECT_EQ(out, h.ResolveAddress(h.Search(L"s.a", 0, 0, L'.'), out, 2, &len, nullptr));
    EXPECT_STREQ("D1", out);
    // len still reports the full address plus terminator, 5, so a caller can tell the copy was
    // cut.
    EXPECT_EQ(5, len);

    // No address on the way up: null, outputs untouched.
    CTagDefinition::OffsetInfo info{-7, -7};
    len = -7;
    // free has no address on itself or any ancestor, so null comes back and len and info keep
    // their -7.
    EXPECT_EQ(nullptr, h.ResolveAddress(h.Search(L"free", 0, 0, L'.'), out, 0, &len, &info));
    EXPECT_EQ(-7, len);
    EXPECT_EQ(-7, info.ByteOffset);
    // A null node also gives null.
    EXPECT_EQ(nullptr, h.ResolveAddress(nullptr, nullptr, 0, nullptr, nullptr));

    // Symbolic mode: the full name; the direct flag survives Clear.
    ASSERT_EQ(1,
              Load(h, Config(types, "<Node name=\"f\"><Node name=\"free\" type=\"I\"/></Node>")));
    // Loaded without direct addressing, the address of f.free is its dotted path.
    EXPECT_STREQ("f.free",
                 h.ResolveAddress(h.Search(L"f.free", 0, 0, L'.'), nullptr, 0, nullptr, nullptr));
    ASSERT_EQ(1, Load(h, Config(types, "<Node name=\"s\" type=\"S\"/>"), 1));
    // Clear empties the tree and project texts but keeps the direct flag of the last load.
    h.Clear();
    EXPECT_EQ(1, h.GetDirectAddress());
    EXPECT_EQ(nullptr, h.GetProjName());
    EXPECT_EQ(0u, h.Size());
}

TEST(CodesysResolve, ElementCountsOfTwoToThe31AndMoreStillGiveElementOffsets) {
    // 65535 x 65535 elements: the count does not fit a signed int; Size / count is 1.
    CTagHandleCodesys h;
    // Two dimensions of 0..65534 give 65535 * 65535 = 4294836225 elements; 4294967295 / 4294836225
    // is 1, so each element counts one byte.
    ASSERT_EQ(1, Load(h,
                      Config("<TypeSimple name=\"I\" size=\"2\" typeclass=\"Int\"/>"
                             "<TypeArray name=\"B\" size=\"4294967295\" typeclass=\"Array\" "
                             "basetype=\"I\"><ArrayDim minrange=\"0\" maxrange=\"65534\"/>"
                             "<ArrayDim minrange=\"0\" maxrange=\"65534\"/></TypeArray>",
                             "<Node name=\"b\" type=\"B\" directaddress=\"D2\"/>"),
                      1));
    // The offset is row * 65535 + column: b[2,3] is 131073.
    const std::pair<const wchar_t*, int> cases[] = {
        {L"b[0,0]", 0}, {L"b[0,1]", 1}, {L"b[1,0]", 65535}, {L"b[2,3]", 2 * 65535 + 3}};
    for (auto& c : cases) {
        CTagNode* n = h.Search(c.first, 0, 1, L'.');
        ASSERT_TRUE(n) << codesystest::Utf8(c.first);
        CTagDefinition::OffsetInfo info{-1, -1};
        EXPECT_STREQ("D2", h.ResolveAddress(n, nullptr, 0, nullptr, &info));
        EXPECT_EQ(c.second, info.ByteOffset) << codesystest::Utf8(c.first);
        EXPECT_EQ(0, info.BitOffset);
    }
}

TEST(CodesysResolve, TypeIndexAndMemoryKinds) {
    // Expected GetTypeIndex result for each b code from 0 to 32, in order.
    const int expected[33] = {1,  1,  2, 21, 6, 11, 13, 20, 7, 18, 5,  17, 8, 19, 12, 9, 10,
                              15, 16, 3, 4,  0, 0,  14, 22, 0, 18, 18, 0,  0, 0,  0,  0};
    CTagHandleCodesys h;
    for (int code = 0; code < 33; ++code)
        EXPECT_EQ(expected[code], h.GetTypeIndex((unsigned char)code)) << code;
    // A code past the table gives 0.
    EXPECT_EQ(0, h.GetTypeIndex((unsigned char)255));
    // SetMemSize changes only the leaf mask; the branch mask stays 0x0400 for every value, and 7
    // and 2 give the same leaf mask.
    const std::pair<int, unsigned> kinds[] = {{0, 0x85C0},   {1, 0x8441}, {101, 0x84A7},
                                              {255, 0x8400}, {7, 0x8401}, {2, 0x8401}};
    for (auto& k : kinds) {
        h.SetMemSize((unsigned char)k.first);
        EXPECT_EQ(k.second, h.m_LeafMask) << k.first;
        EXPECT_EQ(0x0400u, h.m_BranchMask);
    }
}
