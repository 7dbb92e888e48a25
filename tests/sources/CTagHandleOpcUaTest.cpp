#include "CTagHandleOpcUa.h"
#include "NodeSetGenerator.h"
#include "OpcUaNs0DataTypes.h"
#include "OpcUaTestUtil.h"
#include "TreeBuilder.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace internal {
extern int g_TypeTableFaultCountdown; // the type table's next allocation to fail
}

namespace {

using opcuatest::Dump;
using opcuatest::Load;
using opcuatest::ReportText;
using treedump::Utf8;

// Loads a file of the source tree (path relative to its top).
int LoadFile(CTagHandleOpcUa& h, const std::string& path) {
    return h.LoadXml((std::string(TAGSYMBOLS_SOURCE_DIR) + "/" + path).c_str());
}

// A NodeSet document around body.
std::string NodeSet(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<UANodeSet xmlns=\"http://opcfoundation.org/UA/2011/03/UANodeSet.xsd\">\n"
           "<Aliases><Alias Alias=\"Boolean\">i=1</Alias><Alias Alias=\"Int32\">i=6</Alias>"
           "<Alias Alias=\"Float\">i=10</Alias><Alias Alias=\"String\">i=12</Alias>"
           "<Alias Alias=\"Organizes\">i=35</Alias></Aliases>\n" +
           body + "</UANodeSet>\n";
}

// A UAObject; refs are Reference elements.
std::string Object(const std::string& id, const std::string& name, const std::string& refs) {
    return "<UAObject NodeId=\"" + id + "\" BrowseName=\"1:" + name + "\"><DisplayName>" + name +
           "</DisplayName><References>" + refs + "</References></UAObject>\n";
}

// A top-level object: organised under Objects by an inverse reference.
std::string TopObject(const std::string& id, const std::string& name, const std::string& refs) {
    return Object(id, name,
                  "<Reference ReferenceType=\"Organizes\" IsForward=\"false\">i=85</Reference>" +
                      refs);
}

std::string Variable(const std::string& id, const std::string& name, const std::string& type,
                     const std::string& attrs = "", const std::string& refs = "") {
    return "<UAVariable NodeId=\"" + id + "\" BrowseName=\"1:" + name + "\" DataType=\"" + type +
           "\" " + attrs + "><DisplayName>" + name + "</DisplayName><References>" + refs +
           "</References></UAVariable>\n";
}

std::string Ref(const std::string& kind, const std::string& target) {
    return "<Reference ReferenceType=\"" + kind + "\">" + target + "</Reference>";
}

// A reference stated on the child: its text names the parent.
std::string Inverse(const std::string& kind, const std::string& parent) {
    return "<Reference ReferenceType=\"" + kind + "\" IsForward=\"false\">" + parent +
           "</Reference>";
}

// Names of the children of a node, in order.
std::vector<std::string> ChildNames(CTagNode* n) {
    std::vector<std::string> names;
    for (CTagNode* c = n ? n->GetChild() : nullptr; c; c = c->GetNext())
        names.push_back(Utf8(c->GetNameTextRef()));
    return names;
}

CTagNode* Find(CTagHandleOpcUa& h, const wchar_t* path) {
    return h.Search(path, 0, 1, L'.');
}

std::string Resolve(CTagHandleOpcUa& h, CTagNode* node, int room = 0) {
    const char* r = h.ResolveAddress(node, nullptr, room, nullptr, nullptr);
    return r ? r : "(null)";
}

// A small machine: two lines under Objects, a drive only reachable through Line1, an
// unreachable object, variables typed through aliases and a derived data type, an array
// and an expanded array with its element.
const std::string kMachine = NodeSet(
    "<UADataType NodeId=\"ns=1;i=3003\" BrowseName=\"1:MyEnum\"><DisplayName>MyEnum</DisplayName>"
    "<References><Reference ReferenceType=\"HasSubtype\" IsForward=\"false\">i=6</Reference>"
    "</References></UADataType>\n"
    "<Aliases><Alias Alias=\"Ignored\">i=1</Alias></Aliases>\n" +
    TopObject("ns=1;s=Line1", "Line1",
              Ref("Organizes", "ns=1;s=Drive") + Ref("HasComponent", "ns=1;s=Line1.Run") +
                  Ref("HasComponent", "ns=1;s=Line1.Mode") + Ref("HasComponent", "ns=1;i=7")) +
    Object("ns=1;s=Drive", "Drive", Ref("HasComponent", "ns=1;s=Drive.Speed")) +
    Object("ns=1;s=Lost", "Lost", Ref("HasComponent", "ns=1;s=Drive.Speed")) +
    Variable("ns=1;s=Line1.Run", "Run", "Boolean") +
    Variable("ns=1;s=Line1.Mode", "Mode", "MyEnum") +
    Variable("ns=1;i=7", "Counts", "Int32", "ValueRank=\"1\" ArrayDimensions=\"10\"") +
    Variable("ns=1;s=Drive.Speed", "Speed", "Float") +
    TopObject("i=2253", "Line2",
              Ref("HasComponent", "ns=2;s=Values") + Ref("HasComponent", "ns=2;s=Label")) +
    Variable("ns=2;s=Values", "Values", "Float",
             "ValueRank=\"1\" ArrayDimensions=\"4\" ArrExp=\"1\"",
             Ref("HasComponent", "ns=2;s=Values[0]")) +
    Variable("ns=2;s=Values[0]", "Element", "Float", "ArrExp=\"2\"",
             Ref("HasProperty", "ns=2;s=Values[0].Unit")) +
    Variable("ns=2;s=Values[0].Unit", "Unit", "String") +
    Variable("ns=2;s=Label", "Label", "String"));

const char* kMachineTree = R"(Root 0000
  Objects 0000
    Line1 0000 b32 '(null)' @ns=1;s=Line1
      Drive 0000 b32 '(null)' @ns=1;s=Drive
        Speed 0020 b14 'Float' @ns=1;s=Drive.Speed
      Run 0001 b1 'Boolean' @ns=1;s=Line1.Run
      Mode 0008 b10 'MyEnum' @ns=1;s=Line1.Mode
      Counts[0..9] 1008 b10 'Int32' @ns=1;i=7
    Line2 0000 b32 '(null)' @i=2253
      Values 0020 b14 'Float' @ns=2;s=Values e1
        Values[0..3] 1020 b14 'Float' @ns=2;s=Values[0] e2
          Unit 0080 b23 'String' @ns=2;s=Values[0].Unit
      Label 0080 b23 'String' @ns=2;s=Label
)";

} // namespace

// ---- Tables ----------------------------------------------------------------------------

TEST(OpcUaKeywords, BuiltInDataTypeNodeIds) {
    const std::pair<const char*, int> cases[] = {
        {"i=1", 1},   {"i=2", 6},  {"i=3", 2},    {"i=4", 8},   {"i=5", 9},   {"i=6", 10},
        {"i=7", 11},  {"i=8", 12}, {"i=9", 13},   {"i=10", 14}, {"i=11", 15}, {"i=12", 23},
        {"i=13", 32}, {"i=0", 32}, {"i=01", 32},  {"i=1 ", 32}, {"i=1x", 32}, {"ns=0;i=1", 32},
        {"i=", 32},   {"I=1", 32}, {"i=100", 32}, {"", 32},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, CTagHandleOpcUa::NodeId2BaseType(c.first)) << c.first;
    EXPECT_EQ(32, CTagHandleOpcUa::NodeId2BaseType(nullptr));
}

TEST(OpcUaResolve, HostTypeIndexAndWalkMasks) {
    CTagHandleOpcUa h;
    const int index[33] = {0, 1, 2, 0, 0, 0, 13, 0, 7, 18, 5, 17, 8, 19, 12, 9, 0,
                           0, 0, 0, 0, 0, 0, 14, 0, 0, 0,  0, 0,  0, 0,  0,  0};
    for (int code = 0; code <= 32; ++code)
        EXPECT_EQ(index[code], h.GetTypeIndex(static_cast<unsigned char>(code))) << code;
    EXPECT_EQ(0, h.GetTypeIndex(static_cast<unsigned char>(200)));

    const struct {
        int kind;
        unsigned leaf, branch;
    } masks[] = {{0, 0xA4C0, 0x2400},   {1, 0xA441, 0x2400}, {101, 0xA4A7, 0x2400},
                 {255, 0x8000, 0x2000}, {2, 0xA401, 0x2400}, {100, 0xA401, 0x2400}};
    for (const auto& m : masks) {
        h.SetMemSize(static_cast<unsigned char>(m.kind));
        EXPECT_EQ(m.leaf, h.m_LeafMask) << m.kind;
        EXPECT_EQ(m.branch, h.m_BranchMask) << m.kind;
    }
}

// ---- Loading -----------------------------------------------------------------------------

TEST(OpcUaLoad, BuildsTheTreeOfObjectsReachableFromTheObjectsFolder) {
    CTagHandleOpcUa h;
    ASSERT_EQ(1, Load(h, kMachine)) << h.GetLoadError();
    EXPECT_STREQ("", h.GetLoadError());
    EXPECT_EQ(kMachineTree, Dump(h));
    EXPECT_EQ(65001, h.m_CodePage);
    EXPECT_EQ(13u, h.Size());
    EXPECT_EQ(3u, h.GetObjectCount());
    EXPECT_EQ(8u, h.GetVariableCount());
    // MyEnum from the data type, then the five aliases of the first Aliases element (the
    // second one is not read).
    ASSERT_EQ(6u, h.GetAliasCount());
    EXPECT_STREQ("MyEnum", h.GetAlias(0)->Name);
    EXPECT_STREQ("ns=1;i=3003", h.GetAlias(0)->NodeId);
    EXPECT_EQ(10, h.GetAlias(0)->Code);
    EXPECT_STREQ("Organizes", h.GetAlias(5)->Name);
    EXPECT_EQ(32, h.GetAlias(5)->Code);
    EXPECT_EQ(nullptr, h.GetAlias(6));
}

TEST(OpcUaLoad, DataTypesAndAliasesNowKeepEveryVariableTypedThroughItsSupertypeChain) {
    // name -> code of the variable typed by it, or -1 when the variable is skipped.
    const std::string types =
        "<UADataType NodeId=\"ns=1;i=10\"><DisplayName>Temp</DisplayName><References>"
        "<Reference ReferenceType=\"HasSubtype\" IsForward=\"false\">i=11</Reference>"
        "</References></UADataType>"
        // A forward HasSubtype (to a subtype) or a missing IsForward is not the supertype.
        "<UADataType NodeId=\"ns=1;i=11\"><DisplayName>Fwd</DisplayName><References>"
        "<Reference ReferenceType=\"HasSubtype\">i=11</Reference>"
        "<Reference ReferenceType=\"HasSubtype\" IsForward=\"true\">i=11</Reference>"
        "</References></UADataType>"
        // Supertype that is not built in: no record.
        "<UADataType NodeId=\"ns=1;i=12\"><DisplayName>Deep</DisplayName><References>"
        "<Reference ReferenceType=\"HasSubtype\" IsForward=\"false\">ns=1;i=10</Reference>"
        "</References></UADataType>"
        // The DisplayName counts wherever it stands.
        "<UADataType NodeId=\"ns=1;i=13\"><References>"
        "<Reference ReferenceType=\"HasSubtype\" IsForward=\"false\">i=3</Reference>"
        "</References><DisplayName>Late</DisplayName></UADataType>"
        // A supertype cycle ends.
        "<UADataType NodeId=\"ns=1;i=14\"><DisplayName>Loop</DisplayName><References>"
        "<Reference ReferenceType=\"HasSubtype\" IsForward=\"false\">ns=1;i=15</Reference>"
        "</References></UADataType>"
        "<UADataType NodeId=\"ns=1;i=15\"><DisplayName>Pool</DisplayName><References>"
        "<Reference ReferenceType=\"HasSubtype\" IsForward=\"false\">ns=1;i=14</Reference>"
        "</References></UADataType>"
        "<Aliases><Alias Alias=\"TempAlias\">ns=1;i=10</Alias><Alias "
        "Alias=\"Temp\">ns=1;i=10</Alias>"
        "<Alias Alias=\"Unknown\">ns=1;i=99</Alias><Alias Alias=\"Byte\">i=3</Alias>"
        "<Alias Alias=\"Byte\">i=4</Alias><Alias Alias=\"i=2\">ns=1;i=98</Alias>"
        "<Alias>i=5</Alias><Alias Alias=\"Empty\"/></Aliases>"
        // Only the first Aliases element counts.
        "<Aliases><Alias Alias=\"Second\">i=1</Alias></Aliases>";
    // DataType -> code of the variable typed by it and its type text. A NodeId or a
    // built-in name that no alias declares still types it; what no chain leads to a value
    // type is kept as 32 under the name the files or namespace 0 give it, else its text.
    struct Case {
        const char* dataType;
        int code;
        const char* typeText;
    };
    const Case cases[] = {
        {"Temp", 15, "Temp"},
        {"TempAlias", 15, "TempAlias"},
        {"Fwd", 32, "Fwd"},
        {"Deep", 15, "Deep"}, // Deep -> Temp -> Double
        {"ns=1;i=12", 15, "Deep"},
        {"Late", 2, "Late"},
        {"Loop", 32, "Loop"},
        {"Unknown", 32, "Unknown"},
        {"Byte", 2, "Byte"},
        {"Second", 32, "Second"},
        {"Empty", 32, "Empty"},
        {"Sometype", 32, "Sometype"},
        {"ns=1;i=10", 15, "TempAlias"}, // the last record of that NodeId
        {"ns=1;i=99", 32, "Unknown"},
        {"ns=1;i=97", 32, "ns=1;i=97"},
        {"i=1", 1, "Boolean"},
        {"i=11", 15, "Double"},
        {"i=12", 23, "String"},
        {"i=3", 2, "Byte"}, // the alias Byte stands for i=3
        {"i=13", 32, "DateTime"},
        {"i=290", 15, "Duration"},
        {"i=852", 10, "ServerState"}, // enumerations are Int32 on the wire
        {"i=862", 32, "ServerStatusDataType"},
        {"UtcTime", 32, "UtcTime"},
        {"Counter", 11, "Counter"},
        {"i=011", 32, "i=011"},
        {"Double", 15, "Double"},
        {"String", 23, "String"},
        {"Int16", 8, "Int16"},
    };
    for (const auto& c : cases) {
        CTagHandleOpcUa h;
        const std::string file = "<UANodeSet>" + types +
                                 TopObject("ns=1;s=O", "O", Ref("HasComponent", "ns=1;s=V")) +
                                 Variable("ns=1;s=V", "V", c.dataType) + "</UANodeSet>";
        ASSERT_EQ(1, Load(h, file));
        CTagNode* v = Find(h, L"Root.Objects.O.V");
        ASSERT_NE(nullptr, v) << c.dataType;
        EXPECT_EQ(c.code, CTagHandle::GetBaseType(v)) << c.dataType;
        EXPECT_EQ(c.typeText, Utf8(h.GetTypeText(v))) << c.dataType;
        // Only value types can be picked.
        EXPECT_EQ(c.code == 32 ? 0 : 1, h.IsAccessible(v)) << c.dataType;
    }
}

TEST(OpcUaLoad, ImpliedDataTypesMakeOneRecordEach) {
    // Two variables typed "i=11" and one typed "Double" share one record; a second load
    // finds it again instead of adding another.
    const std::string file =
        "<UANodeSet>" +
        TopObject("ns=1;s=O", "O",
                  Ref("HasComponent", "ns=1;s=A") + Ref("HasComponent", "ns=1;s=B") +
                      Ref("HasComponent", "ns=1;s=C")) +
        Variable("ns=1;s=A", "A", "i=11") + Variable("ns=1;s=B", "B", "i=11") +
        Variable("ns=1;s=C", "C", "Double") + "</UANodeSet>";
    CTagHandleOpcUa h;
    ASSERT_EQ(1, Load(h, file));
    ASSERT_EQ(1u, h.GetAliasCount());
    EXPECT_STREQ("Double", h.GetAlias(0)->Name);
    EXPECT_STREQ("i=11", h.GetAlias(0)->NodeId);
    ASSERT_EQ(1, Load(h, file));
    EXPECT_EQ(1u, h.GetAliasCount());
    for (const wchar_t* path : {L"Root.Objects.O.A", L"Root.Objects.O.B", L"Root.Objects.O.C"}) {
        CTagNode* v = Find(h, path);
        ASSERT_NE(nullptr, v);
        EXPECT_EQ("Double", Utf8(h.GetTypeText(v)));
    }
}

TEST(OpcUaLoad, ArrayDimensionsAndValueRank) {
    // attributes -> the variable's dump line below O, or "" when it is skipped.
    const std::pair<const char*, const char*> cases[] = {
        {"ArrayDimensions=\"10\"", "V[0..9] 1008 b10"},
        {"ValueRank=\"1\" ArrayDimensions=\"10\"", "V[0..9] 1008 b10"},
        {"ValueRank=\"2\" ArrayDimensions=\"10\"", ""},
        {"ValueRank=\"-1\" ArrayDimensions=\"10\"", ""},
        {"ValueRank=\"2\" ArrayDimensions=\"2,2\"", ""},
        {"ValueRank=\"1\" ArrayDimensions=\"65535\"", "V[0..65534] 1008 b10"},
        // Unknown length, or more elements than a 16-bit bound holds: no dimension, the
        // variable stays visible and addressable as a whole.
        {"ValueRank=\"1\" ArrayDimensions=\"0\"", "V 0008 b10"},
        {"ArrayDimensions=\"70000\"", "V 0008 b10"},
        {"ArrayDimensions=\"-3\"", "V 0008 b10"},
        {"ValueRank=\"1\"", "V 0008 b10"},
        {"ValueRank=\"3\"", "V 0008 b10"},
        {"ValueRank=\"-3\"", "V 0008 b10"},
    };
    for (const auto& c : cases) {
        CTagHandleOpcUa h;
        ASSERT_EQ(1, Load(h, NodeSet(TopObject("ns=1;s=O", "O", Ref("HasComponent", "ns=1;s=V")) +
                                     Variable("ns=1;s=V", "V", "Int32", c.first))));
        std::string dump = Dump(h);
        size_t at = dump.find("      V");
        std::string line =
            at == std::string::npos ? "" : dump.substr(at + 6, std::strlen(c.second));
        EXPECT_EQ(c.second, line) << c.first;
    }
}

TEST(OpcUaLoad, ReferencesAreFollowedByKindAndDirectionNowWithHasOrderedComponent) {
    CTagHandleOpcUa h;
    const std::string file = NodeSet(
        // Forward references (no IsForward, or "true") are children; with any other
        // value the text is the parent and not followed. Other kinds are not followed.
        TopObject("ns=1;s=O", "O",
                  Ref("HasComponent", "ns=1;s=A") + Ref("HasProperty", "ns=1;s=B") +
                      Ref("Organizes", "ns=1;s=F") + Ref("HasNotifier", "ns=1;s=N") +
                      Ref("HasOrderedComponent", "ns=1;s=C") +
                      "<Reference ReferenceType=\"HasComponent\" IsForward=\"true\">ns=1;s=T"
                      "</Reference><Reference ReferenceType=\"HasComponent\" "
                      "IsForward=\"FALSE\">ns=1;s=U</Reference><Reference>ns=1;s=X</Reference>" +
                      Ref("HasComponent", "ns=1;s=Missing") + Ref("HasComponent", "")) +
        Variable("ns=1;s=A", "A", "Boolean") + Variable("ns=1;s=B", "B", "Boolean") +
        Variable("ns=1;s=C", "C", "Boolean") + Variable("ns=1;s=T", "T", "Boolean") +
        Variable("ns=1;s=X", "X", "Boolean") + Variable("ns=1;s=N", "N", "Boolean") +
        Variable("ns=1;s=U", "U", "Boolean") +
        Object("ns=1;s=F", "F",
               // A variable follows HasComponent and HasProperty, not Organizes.
               Ref("HasComponent", "ns=1;s=V")) +
        Variable("ns=1;s=V", "V", "Boolean", "",
                 Ref("Organizes", "ns=1;s=A") + Ref("HasProperty", "ns=1;s=B")) +
        // A forward reference to i=85 does not make a top object; an inverse one from a
        // HasComponent does.
        Object("ns=1;s=P", "P", Ref("Organizes", "i=85")) +
        Object("ns=1;s=Q", "Q",
               "<Reference ReferenceType=\"HasComponent\" IsForward=\"false\">i=85</Reference>") +
        Object("ns=1;s=R", "R",
               "<Reference ReferenceType=\"HasNotifier\" IsForward=\"false\">i=85</Reference>"));
    ASSERT_EQ(1, Load(h, file));
    EXPECT_EQ(R"(Root 0000
  Objects 0000
    O 0000 b32 '(null)' @ns=1;s=O
      A 0001 b1 'Boolean' @ns=1;s=A
      B 0001 b1 'Boolean' @ns=1;s=B
      F 0000 b32 '(null)' @ns=1;s=F
        V 0001 b1 'Boolean' @ns=1;s=V
          B 0001 b1 'Boolean' @ns=1;s=B
      C 0001 b1 'Boolean' @ns=1;s=C
      T 0001 b1 'Boolean' @ns=1;s=T
    Q 0000 b32 '(null)' @ns=1;s=Q
)",
              Dump(h));
}

TEST(OpcUaLoad, DisplayNames) {
    // The variable V (with its own child W) under O; display name -> the dump below O.
    const std::string w = "W 0001 b1 'Boolean' @ns=1;s=W\n";
    const std::pair<std::string, std::string> cases[] = {
        {"<DisplayName>A.B.C</DisplayName>",
         "A 0000\n  B 0000\n    C 0001 b1 'Boolean' @ns=1;s=V\n      " + w},
        {"<DisplayName>.A..B</DisplayName>", "A 0000\n  B 0001 b1 'Boolean' @ns=1;s=V\n    " + w},
        {"<DisplayName Locale=\"zh\">电机.速度</DisplayName>",
         "电机 0000\n  速度 0001 b1 'Boolean' @ns=1;s=V\n    " + w},
        // Nothing left to name the node: it is left out with its subtree.
        {"<DisplayName>A..B.</DisplayName>", ""},
        {"<DisplayName>...</DisplayName>", ""},
        {"<DisplayName></DisplayName>", ""},
        {"<DisplayName/>", ""},
        {"", ""},
        // A name longer than a node name holds ends the object's expansion.
        {"<DisplayName>" + std::string(300, 'n') + "</DisplayName>", ""},
    };
    for (const auto& c : cases) {
        CTagHandleOpcUa h;
        const std::string file =
            NodeSet(TopObject("ns=1;s=O", "O", Ref("HasComponent", "ns=1;s=V")) +
                    "<UAVariable NodeId=\"ns=1;s=V\" DataType=\"Boolean\">" + c.first +
                    "<References>" + Ref("HasProperty", "ns=1;s=W") + "</References></UAVariable>" +
                    Variable("ns=1;s=W", "W", "Boolean"));
        ASSERT_EQ(1, Load(h, file)) << c.first;
        std::string below;
        std::istringstream lines(c.second);
        for (std::string line; std::getline(lines, line);)
            below += "      " + line + "\n";
        EXPECT_EQ("Root 0000\n  Objects 0000\n    O 0000 b32 '(null)' @ns=1;s=O\n" + below, Dump(h))
            << c.first;
    }
}

TEST(OpcUaLoad, ExpandedArrayElementTakesTheArraysNameAndDimension) {
    CTagHandleOpcUa h;
    ASSERT_EQ(1, Load(h, kMachine));
    CTagNode* parent = Find(h, L"Root.Objects.Line2.Values");
    ASSERT_NE(nullptr, parent);
    EXPECT_GT(1, parent->GetDimension(nullptr, nullptr, nullptr));
    EXPECT_EQ(1, h.GetArrExp(parent));
    EXPECT_EQ(0, h.IsAccessible(parent));
    CTagNode* element = Find(h, L"Root.Objects.Line2.Values.Values[2]");
    ASSERT_NE(nullptr, element);
    EXPECT_EQ(2, h.GetArrExp(element));
    EXPECT_EQ(1, h.IsAccessible(element));
    // Without an element child the array keeps its dimension.
    CTagHandleOpcUa alone;
    ASSERT_EQ(1, Load(alone, NodeSet(TopObject("ns=1;s=O", "O", Ref("HasComponent", "ns=1;s=A")) +
                                     Variable("ns=1;s=A", "A", "Float",
                                              "ArrayDimensions=\"3\" ArrExp=\"1\""))));
    EXPECT_NE(std::string::npos, Dump(alone).find("A[0..2] 1020 b14 'Float' @ns=1;s=A e1"));
}

TEST(OpcUaLoad, LoadsAddToEarlierLoads) {
    CTagHandleOpcUa h;
    ASSERT_EQ(1, Load(h, kMachine));
    // The same file again: the same tree, nothing doubled.
    ASSERT_EQ(1, Load(h, kMachine));
    EXPECT_EQ(kMachineTree, Dump(h));
    EXPECT_EQ(13u, h.Size());
    h.UpdateSize();
    EXPECT_EQ(13u, h.Size());
    EXPECT_EQ(12u, h.GetAliasCount()); // the records of each load are appended

    // Another file: its top objects join the same Objects node, same names merge (case
    // folded), and the type names of the earlier load stay readable.
    ASSERT_EQ(1, Load(h, NodeSet(TopObject("ns=3;s=L", "LINE1", Ref("HasComponent", "ns=3;s=X")) +
                                 Variable("ns=3;s=X", "Extra", "Float"))));
    CTagNode* extra = Find(h, L"Root.Objects.Line1.Extra");
    ASSERT_NE(nullptr, extra);
    EXPECT_EQ("Float", Utf8(h.GetTypeText(extra)));
    EXPECT_EQ("MyEnum", Utf8(h.GetTypeText(Find(h, L"Root.Objects.Line1.Mode"))));
    EXPECT_EQ("ns=3;s=L", std::string(h.GetAddrTextM(Find(h, L"Root.Objects.Line1"))));

    h.Clear();
    EXPECT_EQ("", Dump(h));
    EXPECT_EQ(0u, h.GetAliasCount());
    ASSERT_EQ(1, Load(h, kMachine));
    EXPECT_EQ(kMachineTree, Dump(h));
}

TEST(OpcUaLoad, SameNamedNodeTakesALongerRecordWithoutOverflow) {
    CTagHandleOpcUa h;
    ASSERT_EQ(1, Load(h, NodeSet(TopObject("ns=1;s=O", "O", Ref("HasComponent", "ns=1;s=a")) +
                                 Variable("ns=1;s=a", "Speed", "Boolean"))));
    CTagNode* v = Find(h, L"Root.Objects.O.Speed");
    ASSERT_NE(nullptr, v);
    const std::string longId = "ns=1;s=" + std::string(400, 'x');
    ASSERT_EQ(1, Load(h, NodeSet(TopObject("ns=1;s=O", "O", Ref("HasComponent", longId)) +
                                 Variable(longId, "speed", "Int32", "ArrayDimensions=\"5\""))));
    ASSERT_EQ(v, Find(h, L"Root.Objects.O.Speed[4]"));
    EXPECT_EQ(longId, h.GetAddrTextM(v));
    EXPECT_EQ(10, CTagHandle::GetBaseType(v));
    u16 upper[3] = {};
    EXPECT_EQ(1, v->GetDimension(nullptr, upper, nullptr));
    EXPECT_EQ(4, upper[0]);
    EXPECT_EQ(0x1008u, v->GetMask());
    // And back to a shorter one, in place, without the dimension.
    ASSERT_EQ(1, Load(h, NodeSet(TopObject("ns=1;s=O", "O", Ref("HasComponent", "ns=1;s=b")) +
                                 Variable("ns=1;s=b", "SPEED", "Float"))));
    EXPECT_STREQ("ns=1;s=b", h.GetAddrTextM(v));
    EXPECT_EQ(0, v->GetDimension(nullptr, nullptr, nullptr));
    EXPECT_EQ(0x0020u, v->GetMask());
    EXPECT_EQ(v, Find(h, L"Root.Objects.O.Speed"));
}

TEST(OpcUaLoad, SiblingsMergeExactlyWhenTheTreesCompareCallsThemEqual) {
    // Pairs that differ by 32 like case pairs do ('^'/'~', Latin-1 'Ä'/'ä'): only ASCII
    // letters fold, in the load's sibling lookup and in the tree's own name compare alike.
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {{"Valve_A", "vALVE_a", true},
                 {"Zone", "zONE", true},
                 {"Q^", "q~", false},
                 {"\xC3\x84x", "\xC3\xA4x", false}};
    for (const auto& c : cases) {
        CTagHandleOpcUa h;
        ASSERT_EQ(1, Load(h, NodeSet(TopObject("ns=1;s=O", "O",
                                               Ref("HasComponent", "ns=1;s=1") +
                                                   Ref("HasComponent", "ns=1;s=2")) +
                                     Variable("ns=1;s=1", c.a, "Float") +
                                     Variable("ns=1;s=2", c.b, "Int32"))))
            << c.a;
        CTagNode* o = Find(h, L"Root.Objects.O");
        ASSERT_NE(nullptr, o);
        EXPECT_EQ(c.same ? 1u : 2u, ChildNames(o).size()) << c.a;
        // The tree's case-insensitive compare finds a's node for b exactly when they merged.
        const std::wstring a = testsupport::Widen(c.a), b = testsupport::Widen(c.b);
        CTagNode* byA = o->GetChildByText(1, a.c_str(), 0);
        ASSERT_NE(nullptr, byA) << c.a;
        EXPECT_EQ(c.same, o->GetChildByText(0, b.c_str(), 0) == byA) << c.a;
    }
}

TEST(OpcUaLoad, SiblingMergingKeepsTheFirstMatch) {
    // Three same-named variables (case differs) under one object: one node, written by
    // each in turn; a dotted name reuses the folder made earlier.
    CTagHandleOpcUa h;
    ASSERT_EQ(
        1,
        Load(h,
             NodeSet(
                 TopObject("ns=1;s=O", "O",
                           Ref("HasComponent", "ns=1;s=1") + Ref("HasComponent", "ns=1;s=2") +
                               Ref("HasComponent", "ns=1;s=3") + Ref("HasComponent", "ns=1;s=4")) +
                 Variable("ns=1;s=1", "Motor", "Boolean") + Variable("ns=1;s=2", "MOTOR", "Int32") +
                 Variable("ns=1;s=3", "motor.Temp", "Float") +
                 Variable("ns=1;s=1", "Other", "Float") + Variable("ns=1;s=4", "Motör", "Float"))));
    EXPECT_EQ(R"(Root 0000
  Objects 0000
    O 0000 b32 '(null)' @ns=1;s=O
      Motor 0008 b10 'Int32' @ns=1;s=2
        Temp 0020 b14 'Float' @ns=1;s=3
      Motör 0020 b14 'Float' @ns=1;s=4
)",
              Dump(h));
}

TEST(OpcUaLoad, SameNamedSiblingGrowingItsRecordStaysOneNodeAmongManySiblings) {
    // Within one load: a same-named sibling with a longer NodeId replaces the node's
    // payload, later ones still find that node, and the siblings added after it (enough to
    // grow the load's lookups several times) each get their own node.
    const std::string longId = "ns=1;s=" + std::string(300, 'x');
    std::string refs = Ref("HasComponent", "ns=1;s=a") + Ref("HasComponent", longId) +
                       Ref("HasComponent", "ns=1;s=c");
    std::string vars = Variable("ns=1;s=a", "Speed", "Boolean") +
                       Variable(longId, "speed", "Int32") + Variable("ns=1;s=c", "SPEED", "Float");
    for (int i = 0; i < 200; ++i) {
        const std::string id = "ns=1;s=v" + std::to_string(i);
        refs += Ref("HasComponent", id);
        vars += Variable(id, (i % 2 ? "v" : "V") + std::to_string(i / 2), "Int32");
    }
    CTagHandleOpcUa h;
    ASSERT_EQ(1, Load(h, NodeSet(TopObject("ns=1;s=O", "O", refs) + vars)));
    CTagNode* speed = Find(h, L"Root.Objects.O.Speed");
    ASSERT_NE(nullptr, speed);
    EXPECT_STREQ("ns=1;s=c", h.GetAddrTextM(speed));
    int children = 0;
    for (CTagNode* c = Find(h, L"Root.Objects.O")->GetChild(); c; c = c->GetNext())
        ++children;
    EXPECT_EQ(1 + 100, children); // v0 and V0 are one node, and so on
    CTagNode* v7 = Find(h, L"Root.Objects.O.V7");
    ASSERT_NE(nullptr, v7);
    EXPECT_STREQ("ns=1;s=v15", h.GetAddrTextM(v7));
}

TEST(OpcUaLoad, ReferencesCountFromEitherEndOnceAndChildrenKeepDocumentOrder) {
    // One folder of 3,000 variables: the references on the folder, only on each variable
    // (the variables written in reverse order), or on both.
    for (int form = 0; form < 3; ++form) {
        std::string refs, vars;
        for (int i = 2999; i >= 0; --i) {
            const std::string id = "ns=2;s=Folder.Var_" + std::to_string(i);
            if (form != 1) refs = Ref("HasComponent", id) + refs;
            vars += Variable(id, "Var_" + std::to_string(i), i % 2 ? "Float" : "Boolean", "",
                             form != 0 ? Inverse("HasComponent", "ns=2;s=Folder") : "");
        }
        CTagHandleOpcUa h;
        ASSERT_EQ(1, Load(h, NodeSet(TopObject("ns=2;s=Folder", "Folder", refs) + vars)));
        std::vector<std::string> names = ChildNames(Find(h, L"Root.Objects.Folder"));
        ASSERT_EQ(3000u, names.size()) << form;
        // The folder's own list in its order; without it, the variables' document order.
        EXPECT_EQ(form == 1 ? "Var_2999" : "Var_0", names.front()) << form;
        EXPECT_EQ(form == 1 ? "Var_0" : "Var_2999", names.back()) << form;
        EXPECT_EQ(3000u, h.GetVariableCount()) << form;
        EXPECT_EQ("2:s:Folder.Var_7", Resolve(h, Find(h, L"Root.Objects.Folder.Var_7")));
    }
}

TEST(OpcUaLoad, TopNodesAreTiedToObjectsFromEitherEnd) {
    // The Objects folder of the file organises A and C; B and C name it from their side,
    // and so does the variable V; D organises the Objects folder (it is its parent).
    const std::string file =
        NodeSet(Object("ns=1;s=B", "B", Inverse("Organizes", "i=85")) +
                Object("ns=1;s=C", "C", Inverse("Organizes", "i=85")) +
                Variable("ns=1;s=V", "V", "Int32", "", Inverse("Organizes", "i=85")) +
                Object("ns=1;s=A", "A", "") + Object("ns=1;s=D", "D", Ref("Organizes", "i=85")) +
                Object("i=85", "Objects",
                       Ref("Organizes", "ns=1;s=A") + Ref("Organizes", "ns=1;s=C") +
                           Inverse("Organizes", "i=84")));
    CTagHandleOpcUa h;
    ASSERT_EQ(1, Load(h, file));
    EXPECT_EQ((std::vector<std::string>{"A", "C", "B", "V"}), ChildNames(Find(h, L"Root.Objects")));
    EXPECT_EQ(3u, h.GetObjectCount());
    EXPECT_EQ(1u, h.GetVariableCount());
}

TEST(OpcUaLoad, ReferenceTypesAsNamesAliasesNodeIdsAndDeclaredSubtypes) {
    // ReferenceType text -> whether O takes the variable as its child.
    const std::pair<const char*, bool> cases[] = {
        {"HasComponent", true},  {"HasProperty", true}, {"HasOrderedComponent", true},
        {"i=47", true},          {"i=46", true},        {"i=49", true},
        {"i=35", true},          {"Parts", true},       {"ns=1;i=4001", true},
        {"ns=1;i=4002", true},   {"HasProbe", false},   {"ns=1;i=4003", false},
        {"ns=1;i=4004", false},  {"i=48", false},       {"HasNotifier", false},
        {"hascomponent", false}, {"i=047", false},      {"", false},
    };
    const std::string types =
        "<Aliases><Alias Alias=\"Parts\">i=47</Alias><Alias Alias=\"Int32\">i=6</Alias></Aliases>"
        "<UAReferenceType NodeId=\"ns=1;i=4001\"><DisplayName>HasSensor</DisplayName><References>" +
        Inverse("HasSubtype", "i=47") +
        "</References></UAReferenceType>"
        "<UAReferenceType NodeId=\"ns=1;i=4002\"><DisplayName>HasProbe</DisplayName><References>" +
        Inverse("i=45", "ns=1;i=4001") +
        "</References></UAReferenceType>"
        // A subtype of HasProperty or of a non-hierarchical type is not followed.
        "<UAReferenceType NodeId=\"ns=1;i=4003\"><References>" +
        Inverse("HasSubtype", "i=46") +
        "</References></UAReferenceType>"
        "<UAReferenceType NodeId=\"ns=1;i=4004\"><References>" +
        Inverse("HasSubtype", "i=33") + "</References></UAReferenceType>";
    for (const auto& c : cases) {
        for (bool childSide : {false, true}) {
            const std::string kind = c.first;
            const std::string file =
                "<UANodeSet>" + types +
                TopObject("ns=1;s=O", "O", childSide ? "" : Ref(kind, "ns=1;s=V")) +
                Variable("ns=1;s=V", "V", "Int32", "", childSide ? Inverse(kind, "ns=1;s=O") : "") +
                "</UANodeSet>";
            CTagHandleOpcUa h;
            ASSERT_EQ(1, Load(h, file));
            EXPECT_EQ(c.second, Find(h, L"Root.Objects.O.V") != nullptr)
                << kind << (childSide ? " on the child" : " on the parent");
        }
    }
}

TEST(OpcUaLoad, DataTypesOfEarlierLoadsExtendTheChain) {
    CTagHandleOpcUa h;
    ASSERT_EQ(1, Load(h, NodeSet("<UADataType NodeId=\"ns=2;i=1\"><DisplayName>Level</DisplayName>"
                                 "<References>" +
                                 Inverse("HasSubtype", "i=11") + "</References></UADataType>")));
    ASSERT_EQ(1, Load(h, NodeSet("<UADataType NodeId=\"ns=2;i=2\"><DisplayName>Depth</DisplayName>"
                                 "<References>" +
                                 Inverse("HasSubtype", "ns=2;i=1") + "</References></UADataType>" +
                                 TopObject("ns=2;s=O", "O", Ref("HasComponent", "ns=2;s=V")) +
                                 Variable("ns=2;s=V", "V", "ns=2;i=2"))));
    CTagNode* v = Find(h, L"Root.Objects.O.V");
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(15, CTagHandle::GetBaseType(v));
    EXPECT_EQ("Depth", Utf8(h.GetTypeText(v)));
    // A copy follows the same chains.
    CTagHandleOpcUa copy(h);
    ASSERT_EQ(1, Load(copy, NodeSet(TopObject("ns=2;s=P", "P", Ref("HasComponent", "ns=2;s=W")) +
                                    Variable("ns=2;s=W", "W", "ns=2;i=1"))));
    EXPECT_EQ(15, CTagHandle::GetBaseType(Find(copy, L"Root.Objects.P.W")));
}

TEST(OpcUaLoad, NameANodeCannotHoldNowLeavesOutOnlyItsSubtree) {
    CTagHandleOpcUa h;
    ASSERT_EQ(1, Load(h, NodeSet(TopObject("ns=1;s=O", "O",
                                           Ref("HasComponent", "ns=1;s=Long") +
                                               Ref("HasComponent", "ns=1;s=Next")) +
                                 Variable("ns=1;s=Long", std::string(300, 'n'), "Int32", "",
                                          Ref("HasComponent", "ns=1;s=Below")) +
                                 Variable("ns=1;s=Below", "Below", "Int32") +
                                 Variable("ns=1;s=Next", "Next", "Int32"))));
    EXPECT_EQ((std::vector<std::string>{"Next"}), ChildNames(Find(h, L"Root.Objects.O")));
}

// ---- Bad input ---------------------------------------------------------------------------

TEST(OpcUaBadInput, FailedLoadsLeaveTheEarlierContent) {
    CTagHandleOpcUa h;
    ASSERT_EQ(1, Load(h, kMachine));
    const struct {
        std::string text;
        const char* reason; // start of GetLoadError()
        int row;
    } cases[] = {
        {"<UANodeSet><UAObject NodeId=\"x\">\n<Broken</UANodeSet>", "", 2},
        {"<?xml version=\"1.0\"?>\n<Other><UAObject/></Other>", "not a NodeSet", 0},
        {"", "empty input", 0},
        {"<UANodeSet>\xE2\x82", "XML error", 1}, // pugixml never reads past the text
        {std::string(1100, '<'), "", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(0, Load(h, c.text)) << c.text.substr(0, 40);
        EXPECT_NE("", std::string(h.GetLoadError())) << c.text.substr(0, 40);
        EXPECT_EQ(0u, std::string(h.GetLoadError()).find(c.reason)) << h.GetLoadError();
        if (c.row) {
            EXPECT_EQ(c.row, h.GetLoadErrorRow()) << h.GetLoadError();
        }
        EXPECT_EQ(kMachineTree, Dump(h));
        EXPECT_EQ(6u, h.GetAliasCount());
    }
    // Memory running out for the type names: the records the load added go again.
    internal::g_TypeTableFaultCountdown = 1;
    EXPECT_EQ(0, Load(h, NodeSet(TopObject("ns=5;s=N", "New", ""))));
    internal::g_TypeTableFaultCountdown = 0;
    EXPECT_STREQ("out of memory", h.GetLoadError());
    EXPECT_EQ(kMachineTree, Dump(h));
    EXPECT_EQ(6u, h.GetAliasCount());
    EXPECT_EQ("MyEnum", Utf8(h.GetTypeText(Find(h, L"Root.Objects.Line1.Mode"))));
    EXPECT_EQ(0, h.LoadXml(static_cast<const TiXmlDocument*>(nullptr)));
    EXPECT_EQ(0, h.LoadXml(L"/nonexistent/nodeset.xml"));
    EXPECT_EQ(0u, std::string(h.GetLoadError()).find("cannot read the file"));
    EXPECT_EQ(0, h.LoadXml(static_cast<const char*>(nullptr)));
    EXPECT_EQ(kMachineTree, Dump(h));
}

TEST(OpcUaBadInput, CyclesAndDeepChainsStopAtTheWalkDepth) {
    // A -> B -> A, and a chain of 40 objects: the tree ends 31 levels below Objects,
    // whether the references are stated on the parents or on the children.
    for (bool childSide : {false, true}) {
        auto link = [&](const std::string& parent, const std::string& child) {
            return std::make_pair(childSide ? "" : Ref("HasComponent", child),
                                  childSide ? Inverse("HasComponent", parent) : "");
        };
        std::string body =
            TopObject("ns=1;s=A", "A",
                      link("ns=1;s=A", "ns=1;s=B").first + link("ns=1;s=B", "ns=1;s=A").second) +
            Object("ns=1;s=B", "B",
                   link("ns=1;s=B", "ns=1;s=A").first + link("ns=1;s=A", "ns=1;s=B").second) +
            TopObject("ns=1;s=C0", "C0", link("ns=1;s=C0", "ns=1;s=C1").first);
        for (int i = 1; i < 40; ++i) {
            const std::string id = "ns=1;s=C" + std::to_string(i);
            body += Object(id, "C" + std::to_string(i),
                           link(id, "ns=1;s=C" + std::to_string(i + 1)).first +
                               link("ns=1;s=C" + std::to_string(i - 1), id).second);
        }
        CTagHandleOpcUa h;
        ASSERT_EQ(1, Load(h, NodeSet(body)));
        int deepestA = 0, deepestC = 0;
        for (CTagNode* n = Find(h, L"Root.Objects.A"); n; n = n->GetChild())
            ++deepestA;
        for (CTagNode* n = Find(h, L"Root.Objects.C0"); n; n = n->GetChild())
            ++deepestC;
        EXPECT_EQ(31, deepestA) << childSide;
        EXPECT_EQ(31, deepestC) << childSide;
        EXPECT_NE(nullptr, Find(h, L"Root.Objects.C0.C1.C2.C3.C4.C5.C6.C7.C8.C9.C10"));
    }
}

TEST(OpcUaBadInput, SharedChildrenAndTheNodeLimitBoundTheWalk) {
    // Every node of each layer refers to both nodes of the next: 2^24 paths. Shared
    // children under one tree node are walked once, and distinct paths stop at the limit.
    std::string body = TopObject(
        "ns=1;s=T", "T", Ref("HasComponent", "ns=1;s=0a") + Ref("HasComponent", "ns=1;s=0b"));
    for (int layer = 0; layer < 24; ++layer) {
        const std::string next = std::to_string(layer + 1);
        const std::string refs = Ref("HasComponent", "ns=1;s=" + next + "a") +
                                 Ref("HasComponent", "ns=1;s=" + next + "b");
        body += Object("ns=1;s=" + std::to_string(layer) + "a", "a" + std::to_string(layer), refs);
        body += Object("ns=1;s=" + std::to_string(layer) + "b", "b" + std::to_string(layer), refs);
    }
    CTagHandleOpcUa::SetMaxLoadNodes(5000);
    CTagHandleOpcUa h;
    EXPECT_EQ(1, Load(h, NodeSet(body)));
    h.UpdateSize();
    EXPECT_LE(h.Size(), 5000u + 2u);
    EXPECT_GT(h.Size(), 4000u);
    CTagHandleOpcUa::SetMaxLoadNodes(0);
    EXPECT_EQ(4194304u, CTagHandleOpcUa::GetMaxLoadNodes());
}

TEST(OpcUaBadInput, ReferencesBeyondTheLimitAreIgnored) {
    // 6,003 children stated on the parent, on the children, or half on each.
    for (int form = 0; form < 3; ++form) {
        std::string refs, body;
        for (int i = 0; i < 6003; ++i) {
            const std::string id = "ns=1;s=v" + std::to_string(i);
            const bool onChild = form == 1 || (form == 2 && i % 2);
            if (!onChild) refs += Ref("HasComponent", id);
            body += Variable(id, "v" + std::to_string(i), "Boolean", "",
                             onChild ? Inverse("HasComponent", "ns=1;s=O") : "");
        }
        CTagHandleOpcUa h;
        ASSERT_EQ(1, Load(h, NodeSet(TopObject("ns=1;s=O", "O", refs) + body)));
        std::vector<std::string> names = ChildNames(Find(h, L"Root.Objects.O"));
        EXPECT_EQ(6000u, names.size()) << form; // the reference to i=85 is not one of them
        if (form < 2) {
            EXPECT_NE(nullptr, Find(h, L"Root.Objects.O.v5999")) << form;
            EXPECT_EQ(nullptr, Find(h, L"Root.Objects.O.v6000")) << form;
        }
    }
}

// ---- Resolution --------------------------------------------------------------------------

TEST(OpcUaResolve, NodeIdsBecomeRuntimeIdentifiers) {
    const std::string longId = "ns=1;s=" + std::string(248, 'x'); // identifier of 248
    const struct {
        std::string id;
        std::string expected;
        int room;
    } cases[] = {
        {"ns=2;s=Line1.Speed", "2:s:Line1.Speed", 0},
        {"i=2258", "0:i:2258", 0},
        {"ns=1;g=09087e75-8e5e-499b-954f-f2a9603db28a", "1:g:09087e75-8e5e-499b-954f-f2a9603db28a",
         0},
        {"ns=1;b=M/RbKBsRVkePCePcx24oRA==", "1:b:M/RbKBsRVkePCePcx24oRA==", 0},
        {"ns=2;s=a=b", "2:s:a=b", 0},
        {"i=2258", "(null)", 5},
        {"i=2258", "(null)", 9},
        {"i=2258", "0:i:2258", 10},
        {"ns=12345;s=abcd", "(null)", 10}, // 8 characters before an identifier of 4
        {"ns=12;s=abc", "12:s:abc", 10},
        {"ns=2", "(null)", 0},
        {"ns=2;s", "(null)", 0},
        {"ns=2;=x", "(null)", 0},
        {longId, "1:s:" + std::string(248, 'x'), 0},
        {"ns=1;s=" + std::string(252, 'x'), "(null)", 0},
        {"ns=1;s=" + std::string(400, 'x'), "(null)", 0},
    };
    for (const auto& c : cases) {
        CTagHandleOpcUa h;
        ASSERT_EQ(1, Load(h, NodeSet(TopObject("ns=9;s=O", "O", Ref("HasComponent", c.id)) +
                                     Variable(c.id, "V", "Boolean"))));
        CTagNode* v = Find(h, L"Root.Objects.O.V");
        ASSERT_NE(nullptr, v) << c.id;
        char out[300];
        int len = -7;
        const char* r = h.ResolveAddress(v, out, c.room, &len, nullptr);
        if (c.expected == "(null)") {
            EXPECT_EQ(nullptr, r) << c.id;
            EXPECT_EQ(-7, len);
        } else {
            ASSERT_EQ(out, r) << c.id;
            EXPECT_EQ(c.expected, r);
            EXPECT_EQ(int(c.expected.size()), len);
        }
    }
    // A caller's room beyond 256 is the caller's.
    {
        const std::string id = "ns=1;s=" + std::string(600, 'y');
        CTagHandleOpcUa h;
        ASSERT_EQ(1, Load(h, NodeSet(TopObject("ns=9;s=O", "O", Ref("HasComponent", id)) +
                                     Variable(id, "V", "Boolean", "ArrayDimensions=\"3\""))));
        std::vector<char> out(1001, 'z');
        int len = 0;
        ASSERT_EQ(out.data(), h.ResolveAddress(Find(h, L"Root.Objects.O.V[2]"), out.data(), 1000,
                                               &len, nullptr));
        EXPECT_EQ("1:s:" + std::string(600, 'y') + "[2]", out.data());
        EXPECT_EQ(607, len);
        EXPECT_EQ(nullptr, h.ResolveAddress(Find(h, L"Root.Objects.O.V[2]"), nullptr, 1000, nullptr,
                                            nullptr));
    }
    // Without a buffer the class-wide one holds the answer; no record gives null.
    CTagHandleOpcUa h;
    ASSERT_EQ(1, Load(h, kMachine));
    EXPECT_EQ("1:s:Line1.Run", Resolve(h, Find(h, L"Root.Objects.Line1.Run")));
    EXPECT_EQ(CTagHandle::m_ResolveBufM,
              h.ResolveAddress(Find(h, L"Root.Objects.Line1.Run"), nullptr, 0, nullptr, nullptr));
    EXPECT_EQ("(null)", Resolve(h, Find(h, L"Root.Objects")));
    EXPECT_EQ("(null)", Resolve(h, nullptr));
}

TEST(OpcUaResolve, SubscriptsAndExpandedArrays) {
    CTagHandleOpcUa h;
    ASSERT_EQ(1, Load(h, kMachine));
    EXPECT_EQ("1:i:7[0]", Resolve(h, Find(h, L"Root.Objects.Line1.Counts[0]")));
    EXPECT_EQ("1:i:7[3]", Resolve(h, Find(h, L"Root.Objects.Line1.Counts[3]")));
    EXPECT_EQ("2:s:Values", Resolve(h, Find(h, L"Root.Objects.Line2.Values")));
    EXPECT_EQ("2:s:Values[2]", Resolve(h, Find(h, L"Root.Objects.Line2.Values.Values[2]")));
    EXPECT_EQ("2:s:Values[3].Unit",
              Resolve(h, Find(h, L"Root.Objects.Line2.Values.Values[3].Unit")));
    EXPECT_EQ("1:i:7[9]", Resolve(h, Find(h, L"Root.Objects.Line1.Counts[9]"), 10));
}

TEST(OpcUaResolve, NestedExpandedArraysTakeTheirSubscriptsInOrder) {
    // Outer[i] (expanded) holds Inner[j] (expanded) holding x: x resolves with both.
    const std::string file = NodeSet(
        TopObject("ns=1;s=O", "O", Ref("HasComponent", "ns=1;s=Outer")) +
        Variable("ns=1;s=Outer", "Outer", "Float", "ArrayDimensions=\"3\" ArrExp=\"1\"",
                 Ref("HasComponent", "ns=1;s=Outer[0]")) +
        Variable("ns=1;s=Outer[0]", "E", "Float", "ArrExp=\"2\"",
                 Ref("HasComponent", "ns=1;s=Outer[0].Inner")) +
        Variable("ns=1;s=Outer[0].Inner", "Inner", "Float", "ArrayDimensions=\"5\" ArrExp=\"1\"",
                 Ref("HasComponent", "ns=1;s=Outer[0].Inner[0]")) +
        Variable("ns=1;s=Outer[0].Inner[0]", "E", "Float", "ArrExp=\"2\"",
                 Ref("HasComponent", "ns=1;s=Outer[0].Inner[0].x")) +
        Variable("ns=1;s=Outer[0].Inner[0].x", "x", "Float"));
    CTagHandleOpcUa h;
    ASSERT_EQ(1, Load(h, file));
    EXPECT_EQ("1:s:Outer[2].Inner[4].x",
              Resolve(h, Find(h, L"Root.Objects.O.Outer.Outer[2].Inner.Inner[4].x")));
    EXPECT_EQ("1:s:Outer[1].Inner", Resolve(h, Find(h, L"Root.Objects.O.Outer.Outer[1].Inner")));
}

TEST(OpcUaResolve, Accessibility) {
    CTagHandleOpcUa h;
    ASSERT_EQ(1, Load(h, kMachine));
    EXPECT_EQ(0, h.IsAccessible(Find(h, L"Root.Objects.Line1")));
    EXPECT_EQ(1, h.IsAccessible(Find(h, L"Root.Objects.Line1.Run")));
    EXPECT_EQ(1, h.IsAccessible(Find(h, L"Root.Objects.Line1.Counts[1]")));
    EXPECT_EQ(0, h.IsAccessible(Find(h, L"Root.Objects.Line2.Values")));
    EXPECT_EQ(0, h.IsAccessible(nullptr));
    EXPECT_EQ(0, h.GetArrExp(nullptr));
}

// ---- Copies --------------------------------------------------------------------------------

TEST(OpcUaCopy, CopiesAreDeepAndIndependent) {
    auto* original = new CTagHandleOpcUa;
    ASSERT_EQ(1, Load(*original, kMachine));
    CTagHandleOpcUa copy(*original);
    CTagHandleOpcUa assigned;
    ASSERT_EQ(1, Load(assigned, NodeSet(TopObject("ns=1;s=Z", "Z", ""))));
    assigned = *original;
    delete original; // the copies own everything they point to
    for (CTagHandleOpcUa* h : {&copy, &assigned}) {
        EXPECT_EQ(kMachineTree, Dump(*h));
        EXPECT_EQ(6u, h->GetAliasCount());
        EXPECT_EQ("2:s:Values[1].Unit",
                  Resolve(*h, Find(*h, L"Root.Objects.Line2.Values.Values[1].Unit")));
        // A further load adds under the copy's own Objects node.
        ASSERT_EQ(1, Load(*h, NodeSet(TopObject("ns=1;s=N", "New", ""))));
        EXPECT_NE(nullptr, Find(*h, L"Root.Objects.New"));
    }
    copy = copy;
    EXPECT_NE(nullptr, Find(copy, L"Root.Objects.New"));
}

// ---- Files ----------------------------------------------------------------------------------

TEST(OpcUaFiles, RealExportTraitsNowShowEnumerationsAndOrderedComponents) {
    // BOM, CR LF, a licence comment, namespace table, string ids with '.', '_' and '-',
    // inverse references with IsForward="false", forward ones without it, references to
    // nodes not in the file, other reference kinds, UTF-8 names in several scripts,
    // "ArrayDimensions" "0", matrices and ValueRanks from -3 to 3, DataTypes given as a
    // NodeId or as a built-in name without an alias.
    CTagHandleOpcUa h;
    ASSERT_EQ(1, LoadFile(h, "tests/sources/data/opcua_export_traits.xml")) << h.GetLoadError();
    EXPECT_EQ(R"(Root 0000
  Objects 0000
    Plant 0000 b32 '(null)' @ns=1;i=5001
      Line-A 0000 b32 '(null)' @ns=1;s=Plant.Line-A
        Speed_1 0020 b14 'Float' @ns=1;s=Line.Speed_1
        Temperatures 0020 b14 'Float' @ns=1;s=Line.Temperatures
        Counter 0010 b12 'Int64' @ns=1;i=6010
        Status 0080 b23 'String' @ns=1;s=Line.Status
        Mode 0008 b10 'MachineMode' @ns=1;s=Line.Mode
        State 0008 b10 'MachineState' @ns=1;s=Line.State
        Buffer[0..15] 1002 b2 'Byte' @ns=1;s=Line.Buffer
        Raw 0020 b15 'Double' @ns=1;s=Line.Raw
        Direct 0008 b10 'MachineMode' @ns=1;s=Line.Direct
        Undeclared 0004 b9 'UInt16' @ns=1;s=Line.Undeclared
        Cube 0020 b14 'Float' @ns=1;s=Line.Cube
        Hidden 0001 b1 'Boolean' @ns=1;s=Line.Hidden
        Лента 0000 b32 '(null)' @ns=1;s=Belt
          速度 0020 b15 'Double' @ns=1;s=Belt.Speed
          Ταχύτητα 0001 b1 'Boolean' @ns=1;s=Belt.Run
    Server 0000 b32 '(null)' @i=2253
)",
              Dump(h));
}

TEST(OpcUaFiles, ServerTraitsShowEveryVariableReachableFromObjects) {
    // Children stated on the children (in document order after those the parent states), a
    // top object tied by an inverse i=35, reference types as aliases, NodeIds and declared
    // subtypes of HasComponent, chains to built-in types, enumerations, a structure with
    // its members, a variable without DataType, a method's argument and an orphan left out.
    CTagHandleOpcUa h;
    ASSERT_EQ(1, LoadFile(h, "tests/sources/data/opcua_server_traits.xml")) << h.GetLoadError();
    EXPECT_EQ(R"(Root 0000
  Objects 0000
    Plant 0000 b32 '(null)' @ns=1;s=Plant
      Status 0000 b32 'BaseDataType' @ns=1;s=Status
      Signals 0000 b32 '(null)' @ns=1;i=5000
        Speed 0020 b15 'Double' @ns=1;i=6001
        Count 0008 b11 'MyCounter' @ns=1;i=6002
        Total 0008 b11 'Counter' @ns=1;i=6003
        Level 0020 b15 'Double' @ns=1;i=6004
          Unit 0080 b23 'String' @ns=1;i=6005
      Pump 0000 b32 '(null)' @ns=1;s=Pump
        Speed 0020 b15 'Double' @ns=1;s=Pump.Speed
        Probe 0020 b15 'Double' @ns=1;s=Pump.Probe
        Flow 0020 b15 'Double' @ns=1;s=Pump.Flow
        Torque 0020 b15 'Double' @ns=1;s=Pump.Torque
      Valve 0008 b10 'ValveState' @ns=1;s=Valve
      State 0008 b10 'ServerState' @ns=1;s=State
      Recipe 0000 b32 'Recipe' @ns=1;s=Recipe
        Temperature 0020 b15 'Double' @ns=1;s=Recipe.Temperature
        Name 0080 b23 'String' @ns=1;s=Recipe.Name
      Stamp 0000 b32 'UtcTime' @ns=1;s=Stamp
)",
              Dump(h));
    EXPECT_EQ(16u, h.GetVariableCount());
    EXPECT_EQ(3u, h.GetObjectCount());
    EXPECT_EQ(0, h.IsAccessible(Find(h, L"Root.Objects.Plant.Recipe")));
    EXPECT_EQ(1, h.IsAccessible(Find(h, L"Root.Objects.Plant.Valve")));
    EXPECT_EQ("1:s:Recipe.Name", Resolve(h, Find(h, L"Root.Objects.Plant.Recipe.Name")));
}

TEST(OpcUaFiles, LargeFlatAndDeepFiles) {
    // 3,000 sibling variables in one folder and an object chain 11 levels deep.
    std::string refs, vars;
    for (int i = 0; i < 3000; ++i) {
        const std::string id = "ns=2;s=Folder.Var_" + std::to_string(i);
        refs += Ref("HasComponent", id);
        vars += Variable(id, "Var_" + std::to_string(i), i % 2 ? "Float" : "Boolean");
    }
    std::string chain = TopObject("ns=2;s=L0", "L0", Ref("HasComponent", "ns=2;s=L1"));
    for (int i = 1; i <= 11; ++i)
        chain += Object("ns=2;s=L" + std::to_string(i), "L" + std::to_string(i),
                        i < 11 ? Ref("HasComponent", "ns=2;s=L" + std::to_string(i + 1)) : "");
    CTagHandleOpcUa h;
    ASSERT_EQ(1, Load(h, NodeSet(TopObject("ns=2;s=Folder", "Folder", refs) + vars + chain)));
    EXPECT_EQ(2u + 1u + 3000u + 12u, h.Size());
    EXPECT_EQ("2:s:Folder.Var_2999", Resolve(h, Find(h, L"Root.Objects.Folder.Var_2999")));
    EXPECT_NE(nullptr, Find(h, L"Root.Objects.L0.L1.L2.L3.L4.L5.L6.L7.L8.L9.L10.L11"));
}

TEST(OpcUaFiles, MachineSampleLoads) {
    CTagHandleOpcUa h;
    ASSERT_EQ(1, LoadFile(h, "samples/machine_nodeset.xml")) << h.GetLoadError();
    EXPECT_EQ("1:s:Press.Hydraulics.Pressure",
              Resolve(h, Find(h, L"Root.Objects.Press.Hydraulics.Pressure")));
    EXPECT_EQ("1:s:Press.Stations[2].Force",
              Resolve(h, Find(h, L"Root.Objects.Press.Stations.Stations[2].Force")));
    EXPECT_NE(nullptr, Find(h, L"Root.Objects.Conveyor.Belt.Speed"));
    EXPECT_EQ(nullptr, Find(h, L"Root.Objects.Spare"));
    CTagNode* tag =
        h.LookupTagAddress(1, "1@Root.Objects.Conveyor.Belt.Motor.Current", nullptr, nullptr, 1);
    EXPECT_EQ("2:i:6003", Resolve(h, tag));
    EXPECT_EQ(7, h.GetTypeIndex(h.LookupTagAddress(1, "Root.Objects.Press.Mode", nullptr, nullptr,
                                                   1))); // PressMode: an Int16
}

// ---- Namespace 0 -----------------------------------------------------------------------------

TEST(OpcUaNs0DataTypes, TableHoldsTheStandardsDataTypes) {
    const internal::OpcUaNs0DataTypes::Row* rows = internal::OpcUaNs0DataTypes::Rows();
    EXPECT_EQ(1u, rows[0].id);
    EXPECT_EQ(32824u, rows[internal::OpcUaNs0DataTypes::RowCount - 1].id);
    const internal::OpcUaNs0DataTypes::Row* state = internal::OpcUaNs0DataTypes::ByNodeId("i=852");
    ASSERT_NE(nullptr, state);
    EXPECT_STREQ("ServerState", state->name);
    EXPECT_EQ(29u, state->reaches);
    EXPECT_EQ(state, internal::OpcUaNs0DataTypes::ByName("ServerState"));
    for (const char* notOne : {"i=0852", "i=852 ", "ns=0;i=852", "i=", "i=85", "I=852"})
        EXPECT_EQ(nullptr, internal::OpcUaNs0DataTypes::ByNodeId(notOne));
    EXPECT_EQ(nullptr, internal::OpcUaNs0DataTypes::ByNodeId(nullptr));
    EXPECT_EQ(nullptr, internal::OpcUaNs0DataTypes::ByName("serverstate"));
}

// ---- Load report ---------------------------------------------------------------------------

namespace {

// Every UAVariable and UAObject element of text is in the tree (its NodeId is the address
// of a node) or counted in the report, once. Checked on a fresh handle.
void ExpectEveryNodeAccountedFor(const std::string& text, const std::string& what) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    TiXmlDocument doc;
    doc.Parse(buf.data(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = doc.FirstChildElement("UANodeSet");
    if (doc.Error() || !root) return; // not a NodeSet: nothing to account for
    unsigned long long variables = 0, objects = 0;
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const std::string name = e->Value();
        const char* id = e->Attribute("NodeId");
        if (name == "UAVariable") ++variables;
        if (name == "UAObject" && !(id && std::string(id) == "i=85")) ++objects;
    }
    CTagHandleOpcUa h;
    ASSERT_EQ(1, Load(h, text)) << what << ": " << h.GetLoadError();
    std::set<std::string> shownVariables, shownObjects;
    std::vector<CTagNode*> work = {h.GetRoot()};
    while (!work.empty()) {
        CTagNode* n = work.back();
        work.pop_back();
        for (CTagNode* c = n->GetChild(); c; c = c->GetNext())
            work.push_back(c);
        const CTagHandle::TagInfo* t = CTagHandle::GetTagInfo(n);
        if (t && t->AddrText) (t->TypeText ? shownVariables : shownObjects).insert(t->AddrText);
    }
    const LoadReport& r = h.GetLoadReport();
    EXPECT_EQ(variables, shownVariables.size() + r.Count(LoadItemKind::Variable)) << what << "\n"
                                                                                  << ReportText(r);
    EXPECT_EQ(objects, shownObjects.size() + r.Count(LoadItemKind::Object)) << what << "\n"
                                                                            << ReportText(r);
    for (const LoadReport::Entry& e : r.Entries())
        EXPECT_LE(e.examples.size(), size_t(LoadReport::MaxExamples)) << e.reason->id;
}

std::string ReadSourceFile(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen((std::string(TAGSYMBOLS_SOURCE_DIR) + "/" + path).c_str(), "rb")) {
        char chunk[65536];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            text.append(chunk, n);
        std::fclose(f);
    }
    return text;
}

} // namespace

TEST(OpcUaReport, UnreachableFixtureSaysWhyTheTreeIsEmpty) {
    CTagHandleOpcUa h;
    ASSERT_EQ(1, LoadFile(h, "tests/sources/data/opcua_unreachable.xml")) << h.GetLoadError();
    EXPECT_EQ("Root 0000\n  Objects 0000\n", Dump(h));
    EXPECT_EQ("missing-node reference 1: ns=2;s=Site@10:3\n"
              "object-not-reachable object 1: ns=1;s=Boiler@10:3\n"
              "not-reachable variable 6: ns=1;s=Boiler.Temperature@17:3 "
              "ns=1;s=Boiler.Pressure@20:3 ns=1;s=Boiler.Burner@26:3 ns=1;s=Boiler.Level@32:3 "
              "ns=1;s=Boiler.Flow@38:3\n",
              ReportText(h.GetLoadReport()));
    EXPECT_STREQ("Not reachable from the Objects folder (i=85) through hierarchical references.",
                 h.GetLoadReport().Entries()[2].reason->text);
}

TEST(OpcUaReport, EachWayOfLeavingANodeOutHasItsReason) {
    std::string deep = TopObject("ns=1;s=D0", "D0", Ref("HasComponent", "ns=1;s=D1"));
    for (int i = 1; i <= 32; ++i)
        deep += Variable("ns=1;s=D" + std::to_string(i), "D" + std::to_string(i), "Int32", "",
                         i < 32 ? Ref("HasComponent", "ns=1;s=D" + std::to_string(i + 1)) : "");
    std::string wide;
    for (int i = 0; i < 6002; ++i)
        wide += Variable("ns=1;s=W" + std::to_string(i), "W" + std::to_string(i), "Int32", "",
                         Inverse("HasComponent", "ns=1;s=Wide"));
    const struct {
        const char* what;
        std::string body;
        const char* report;
    } cases[] = {
        {"matrix and what lies below it",
         TopObject("ns=1;s=O", "O", Ref("HasComponent", "ns=1;s=M")) +
             Variable("ns=1;s=M", "M", "Int32", "ValueRank=\"2\" ArrayDimensions=\"2,2\"",
                      Ref("HasProperty", "ns=1;s=P")) +
             Variable("ns=1;s=P", "P", "Int32"),
         "matrix variable 1: ns=1;s=M\nbelow-left-out variable 1: ns=1;s=P\n"},
        {"names",
         TopObject("ns=1;s=O", "O",
                   Ref("HasComponent", "ns=1;s=A") + Ref("HasComponent", "ns=1;s=B") +
                       Ref("HasComponent", "ns=1;s=C")) +
             "<UAVariable NodeId=\"ns=1;s=A\" DataType=\"Int32\"/>" +
             Variable("ns=1;s=B", "..", "Int32") +
             Variable("ns=1;s=C", std::string(300, 'c'), "Int32") +
             "<UAVariable DataType=\"Int32\"><DisplayName>NoId</DisplayName></UAVariable>",
         "no-node-id variable 1: NoId\nno-display-name variable 2: ns=1;s=A ns=1;s=B\n"
         "name-too-long variable 1: ns=1;s=C\n"},
        {"same names",
         TopObject("ns=1;s=O", "O",
                   Ref("HasComponent", "ns=1;s=A") + Ref("HasComponent", "ns=1;s=B")) +
             Variable("ns=1;s=A", "Speed", "Int32") + Variable("ns=1;s=B", "SPEED", "Float"),
         "same-name variable 1: ns=1;s=A\n"},
        // Two top objects named O: A reaches the one node O/Speed twice, then B takes it.
        {"same names through two paths",
         TopObject("ns=1;s=O", "O", Ref("HasComponent", "ns=1;s=A")) +
             TopObject("ns=1;s=O2", "O",
                       Ref("HasComponent", "ns=1;s=A") + Ref("HasComponent", "ns=1;s=B")) +
             Variable("ns=1;s=A", "Speed", "Int32") + Variable("ns=1;s=B", "SPEED", "Float"),
         "object-same-name object 1: ns=1;s=O\nsame-name variable 1: ns=1;s=A\n"},
        {"method argument and missing parent",
         TopObject("ns=1;s=O", "O", Ref("HasComponent", "ns=1;s=Gone")) +
             "<UAMethod NodeId=\"ns=1;s=Run\"><DisplayName>Run</DisplayName></UAMethod>" +
             Variable("ns=1;s=Args", "InputArguments", "Int32", "",
                      Inverse("HasProperty", "ns=1;s=Run")) +
             Variable("ns=1;s=X", "X", "Int32", "", Inverse("HasComponent", "ns=1;s=Elsewhere")),
         "missing-node reference 2: ns=1;s=Gone ns=1;s=Elsewhere\n"
         "method-argument variable 1: ns=1;s=Args\nnot-reachable variable 1: ns=1;s=X\n"},
        {"depth", deep, "depth-limit variable 2: ns=1;s=D31 ns=1;s=D32\n"},
        {"children limit",
         TopObject("ns=1;s=Wide", "Wide", "") + wide +
             Variable("ns=1;s=Below", "Below", "Int32", "",
                      Inverse("HasComponent", "ns=1;s=W6001")),
         "reference-limit variable 3: ns=1;s=W6000 ns=1;s=W6001 ns=1;s=Below\n"},
    };
    for (const auto& c : cases) {
        CTagHandleOpcUa h;
        ASSERT_EQ(1, Load(h, NodeSet(c.body))) << c.what;
        // Names only: the lines and columns are checked on the fixture.
        EXPECT_EQ(c.report, ReportText(h.GetLoadReport(), false)) << c.what;
        ExpectEveryNodeAccountedFor(NodeSet(c.body), c.what);
    }
}

TEST(OpcUaReport, AliasesAndReferencesLeftOutAreCounted) {
    CTagHandleOpcUa h;
    ASSERT_EQ(1, Load(h, "<UANodeSet>\n"
                         "<UADataType NodeId=\"ns=1;i=10\"><DisplayName>Temp</DisplayName>"
                         "<References><Reference ReferenceType=\"HasSubtype\" "
                         "IsForward=\"false\">i=11</Reference></References></UADataType>\n"
                         "<Aliases><Alias Alias=\"Temp\">ns=1;i=99</Alias><Alias>i=5</Alias>\n"
                         "<Alias Alias=\"Empty\"/><Alias Alias=\"Fine\">i=1</Alias></Aliases>\n"
                         "<Aliases><Alias Alias=\"Second\">i=1</Alias></Aliases>\n" +
                             TopObject("ns=1;s=O", "O",
                                       "<Reference>ns=1;s=V</Reference>" + Ref("HasComponent", "") +
                                           Ref("HasNotifier", "")) +
                             "</UANodeSet>"));
    EXPECT_EQ("alias-name-taken type 1: Temp@3:10\n"
              "alias-incomplete type 2: i=5@3:47 Empty@4:1\n"
              "alias-later-list type 1: Second@5:10\n"
              "reference-incomplete reference 2: ns=1;s=V@6:157 ns=1;s=O@6:188\n",
              ReportText(h.GetLoadReport()));
}

TEST(OpcUaReport, NodeLimitIsReportedAndAFailedLoadKeepsTheLastReport) {
    CTagHandleOpcUa::SetMaxLoadNodes(2); // O and A
    CTagHandleOpcUa h;
    ASSERT_EQ(
        1, Load(h, NodeSet(TopObject("ns=1;s=O", "O",
                                     Ref("HasComponent", "ns=1;s=A") +
                                         Ref("HasComponent", "ns=1;s=B")) +
                           Variable("ns=1;s=A", "A", "Int32") +
                           Variable("ns=1;s=B", "B", "Int32", "", Ref("HasComponent", "ns=1;s=C")) +
                           Variable("ns=1;s=C", "C", "Int32"))));
    CTagHandleOpcUa::SetMaxLoadNodes(0);
    EXPECT_EQ(2u, h.GetLoadReport().Count("node-limit"));
    EXPECT_EQ(0, Load(h, "<UANodeSet><broken"));
    EXPECT_EQ(2u, h.GetLoadReport().Count("node-limit"));
    ASSERT_EQ(1, Load(h, kMachine));
    EXPECT_EQ(0u, h.GetLoadReport().Count("node-limit"));
    EXPECT_EQ(1u, h.GetLoadReport().Count("object-not-reachable")); // Lost
}

TEST(OpcUaReport, EveryVariableIsInTheTreeOrCountedOnSamplesFixturesSeedsAndGeneratedFiles) {
    std::vector<std::string> files = {
        "samples/machine_nodeset.xml", "tests/sources/data/opcua_export_traits.xml",
        "tests/sources/data/opcua_server_traits.xml", "tests/sources/data/opcua_unreachable.xml"};
    if (DIR* d = opendir((std::string(TAGSYMBOLS_SOURCE_DIR) + "/fuzz/seeds/nodeset").c_str())) {
        while (dirent* entry = readdir(d))
            if (entry->d_name[0] != '.')
                files.push_back(std::string("fuzz/seeds/nodeset/") + entry->d_name);
        closedir(d);
    }
    for (const std::string& f : files) {
        const std::string text = ReadSourceFile(f);
        ASSERT_FALSE(text.empty()) << f;
        ExpectEveryNodeAccountedFor(text, f);
    }
    NodeSetShape plain;
    plain.objects = 3;
    plain.variables = 7000; // past the children limit
    ExpectEveryNodeAccountedFor(GenerateNodeSet(plain), "plain");
    plain.inverseOnly = true;
    ExpectEveryNodeAccountedFor(GenerateNodeSet(plain), "stated by the children");
    ExpectEveryNodeAccountedFor(GenerateNodeSet(RealisticNodeSetShape()), "realistic");
    ExpectEveryNodeAccountedFor(kMachine, "machine");
}

// ---- Both parsers ---------------------------------------------------------------------------

namespace {

// The tree, counts and report of text loaded from its bytes, or from the document TinyXML
// makes of it as a host would.
std::string LoadedBothWays(const std::string& text, std::string& fromDocument) {
    auto describe = [](CTagHandleOpcUa& h, int result) {
        return std::to_string(result) + " " + std::to_string(h.GetObjectCount()) + " " +
               std::to_string(h.GetVariableCount()) + " " + std::to_string(h.GetAliasCount()) +
               "\n" + Dump(h) + ReportText(h.GetLoadReport());
    };
    CTagHandleOpcUa bytes, document;
    const int bytesResult = Load(bytes, text);
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    TiXmlDocument doc;
    doc.Parse(buf.data(), nullptr, TIXML_DEFAULT_ENCODING);
    EXPECT_FALSE(doc.Error()) << doc.ErrorDesc();
    fromDocument = describe(document, document.LoadXml(&doc));
    return describe(bytes, bytesResult);
}

} // namespace

TEST(OpcUaFiles, HostDocumentsLoadLikeTheirBytes) {
    // Blanks in texts are condensed, references replaced after that, CDATA kept as it
    // stands, comments and processing instructions skipped, CR LF read as LF; attribute
    // values keep their blanks.
    const std::string textRules = NodeSet(
        "<!-- a comment -->\r\n" +
        TopObject("ns=1;s=A&amp;B", "  Line \t  One  ",
                  "<?pi?><Reference ReferenceType=\"HasComponent\">\r\n  ns=1;s=V&#32;1\r\n"
                  "</Reference><!-- x -->" +
                      Ref("HasComponent", "<![CDATA[ns=1;s=<raw> ]]>")) +
        "<UAVariable NodeId=\"ns=1;s=V 1\" DataType=\" Int32 \"><DisplayName>a&#32;&#32;b"
        "</DisplayName></UAVariable>" +
        "<UAVariable NodeId=\"ns=1;s=&lt;raw&gt; \" DataType=\"Float\"><DisplayName><![CDATA[ "
        "C  D ]]></DisplayName></UAVariable>");
    std::vector<std::string> texts = {kMachine, textRules};
    for (const char* f :
         {"samples/machine_nodeset.xml", "tests/sources/data/opcua_export_traits.xml",
          "tests/sources/data/opcua_server_traits.xml", "tests/sources/data/opcua_unreachable.xml"})
        texts.push_back(ReadSourceFile(f));
    for (const std::string& text : texts) {
        std::string fromDocument;
        EXPECT_EQ(LoadedBothWays(text, fromDocument), fromDocument) << text.substr(0, 200);
    }
    std::string fromDocument;
    const std::string fromBytes = LoadedBothWays(textRules, fromDocument);
    EXPECT_NE(std::string::npos, fromBytes.find("    Line One 0000 b32 '(null)' @ns=1;s=A&B\n"
                                                "      a  b 0000 b32 ' Int32 ' @ns=1;s=V 1\n"))
        << fromBytes;
}
