// tagtool diff: each kind of difference with the columns it names, the rename rules
// (names, direct addresses, OPC UA node identifiers, and no pairing among several
// candidates), arrays as whole rows and as elements, the three formats, -o and the
// exit statuses.

#include "NameDistance.h"
#include "SymbolFixture.h"
#include "ToolRun.h"

#include <set>

namespace {

using namespace tooltest;

// One difference as these tests see it: the change kind, the space-separated changed columns, and
// the old and new references, empty on the side that does not exist.
struct Row {
    std::string change, fields, oldRef, newRef;
    bool operator==(const Row& o) const {
        return change == o.change && fields == o.fields && oldRef == o.oldRef && newRef == o.newRef;
    }
    // Ordering uses the kind and both references only; Sorted needs just a fixed order, while ==
    // still compares fields too.
    bool operator<(const Row& o) const {
        return std::tie(change, oldRef, newRef) < std::tie(o.change, o.oldRef, o.newRef);
    }
};

// Lets gtest print rows in failure messages, for example "renamed [] App.Main.pump ->
// App.Main.pumps".
std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << r.change << " [" << r.fields << "] " << r.oldRef << " -> " << r.newRef;
}

// The differences diff --format csv gives, with its status.
std::vector<Row> Diff(const std::vector<std::string>& args, int* status = nullptr) {
    // csv is forced last so the rows can be read by header name; a status of 2 would mean the tool
    // failed, which no caller of Diff expects.
    std::vector<std::string> all = {"diff"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("--format");
    all.push_back("csv");
    const ToolRun run = Tool(all);
    if (status) *status = run.status;
    EXPECT_NE(run.status, 2) << run.err;
    const std::vector<CsvRow> csv = Csv(run.out);
    std::vector<Row> rows;
    // Empty output yields an empty list rather than reading a header that is not there.
    if (csv.empty()) return rows;
    const CsvRow& header = csv[0];
    // Finds a column by its header name, so the test does not depend on where change, fields and
    // the reference columns sit.
    const auto at = [&](const char* name) {
        return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    for (size_t i = 1; i < csv.size(); ++i) {
        // Every data row is expected to be exactly as wide as the header.
        EXPECT_EQ(csv[i].size(), header.size());
        rows.push_back({csv[i][at("change")], csv[i][at("fields")], csv[i][at("old.reference")],
                        csv[i][at("new.reference")]});
    }
    return rows;
}

// Sorting both sides lets a test compare sets of differences without fixing the order in which the
// tool writes them.
std::vector<Row> Sorted(std::vector<Row> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

// ---- Kinds of difference ----------------------------------------------------------

TEST(TagtoolDiff, EachKindOfDifferenceNamesTheColumnsThatChanged) {
    // Old and new differ in one way per variable: gone removed, retyped from INT to DINT, noted in
    // its comment, word in its direct address, arr grown from 8 to 12 elements, fresh added; same
    // and rec stay as they were.
    const ScratchFile older("old.xml",
                            SymbolText(Var("same", "T_INT") + Var("gone", "T_BOOL") +
                                       Var("retyped", "T_INT") + Var("noted", "T_REAL", "", "old") +
                                       Var("word", "T_WORD", "%MW4") + Var("arr", "T_A8") +
                                       Var("rec", "T_ST", "%MB20")));
    const ScratchFile newer("new.xml",
                            SymbolText(Var("same", "T_INT") + Var("retyped", "T_DINT") +
                                       Var("noted", "T_REAL", "", "new") +
                                       Var("word", "T_WORD", "%MW6") + Var("arr", "T_A12") +
                                       Var("rec", "T_ST", "%MB20") + Var("fresh", "T_BOOL")));
    // The rows come grouped as removed, changed, added; a type change names every column it moves,
    // and the resized array is one row named by its first element, arr[1].
    const std::vector<Row> whole = Diff({older.Path(), newer.Path()});
    // Symbolic addresses do not move: the direct address shows only with --direct.
    EXPECT_EQ(whole, (std::vector<Row>{
                         {"removed", "", "App.Main.gone", ""},
                         {"changed", "baseType type size bitRange typeIndex", "App.Main.retyped",
                          "App.Main.retyped"},
                         {"changed", "comment", "App.Main.noted", "App.Main.noted"},
                         {"changed", "type bounds", "App.Main.arr[1]", "App.Main.arr[1]"},
                         {"added", "", "", "App.Main.fresh"},
                     }));
    // --direct brings in the address column, so word's move from %MW4 to %MW6 shows as one more
    // changed row and nothing else changes.
    const std::vector<Row> direct = Diff({older.Path(), newer.Path(), "--direct"});
    EXPECT_NE(std::find(direct.begin(), direct.end(),
                        Row{"changed", "address", "App.Main.word", "App.Main.word"}),
              direct.end());
    EXPECT_EQ(direct.size(), whole.size() + 1);
}

TEST(TagtoolDiff, ReportSumsUpThenGroupsRemovedRenamedChangedAdded) {
    const std::string older = kSample;
    const std::string newer = kSource + "/samples/bottling_line_v2.xml";
    const ToolRun run = Tool({"diff", older, newer, "--direct"});
    EXPECT_EQ(run.status, 1) << run.err;
    std::istringstream in(run.out);
    std::string summary;
    // The first line sums up: both paths, the total of 6, and the count of each kind.
    std::getline(in, summary);
    EXPECT_EQ(summary,
              older + " -> " + newer + ": 6 differences: 1 removed, 1 renamed, 3 changed, 1 added");
    std::vector<std::string> heads;
    // Group headings are the lines that are not indented; their order is fixed as removed,
    // renamed, changed, added, each with its count.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != ' ') heads.push_back(line);
    EXPECT_EQ(heads,
              (std::vector<std::string>{"removed (1)", "renamed (1)", "changed (3)", "added (1)"}));
    // A rename shows old -> new on one indented line; a changed column sits deeper, with its name
    // and both values.
    EXPECT_TRUE(HasLine(run.out, "  Application.GVL_IO.qConveyorMotor -> "
                                 "Application.GVL_IO.qConveyorMotor1"));
    EXPECT_TRUE(HasLine(run.out, "    address  %QW4 -> %QW6"));
    EXPECT_TRUE(HasLine(run.out, "    baseType   10 DInt -> 11 UDInt"));
}

// ---- Renames ------------------------------------------------------------------------

struct RenameCase {
    const char* label;
    // oldMain goes under App.Main of the old source, while newMain and newOther go under App.Main
    // and App.Other of the new one.
    std::string oldMain, newMain, newOther;
    bool direct;
    std::vector<Row> expected; // every difference
};

TEST(TagtoolDiff, RenamesPairOnlyRowsThatAreEachOthersOnlyCandidate) {
    // A removed row and an added row pair as a rename only when each is the other's sole
    // candidate: same parent, same type, and a name at most two edits away, where case counts as
    // an edit; with --direct the name does not matter, but address and type must match.
    const RenameCase cases[] = {
        {"one edit, same type and parent",
         Var("pump", "T_INT"),
         Var("pumps", "T_INT"),
         "",
         false,
         {{"renamed", "", "App.Main.pump", "App.Main.pumps"}}},
        {"two edits and a changed comment",
         Var("motor", "T_INT", "", "a"),
         Var("motor_1", "T_INT", "", "b"),
         "",
         false,
         {{"renamed", "comment", "App.Main.motor", "App.Main.motor_1"}}},
        {"case only",
         Var("Speed", "T_REAL"),
         Var("speed", "T_REAL"),
         "",
         false,
         {{"renamed", "", "App.Main.Speed", "App.Main.speed"}}},
        {"three edits",
         Var("valve", "T_INT"),
         Var("valve_xy", "T_INT"),
         "",
         false,
         {{"removed", "", "App.Main.valve", ""}, {"added", "", "", "App.Main.valve_xy"}}},
        {"another type",
         Var("pump", "T_INT"),
         Var("pumps", "T_DINT"),
         "",
         false,
         {{"removed", "", "App.Main.pump", ""}, {"added", "", "", "App.Main.pumps"}}},
        {"another parent",
         Var("pump", "T_INT"),
         "",
         Var("pump", "T_INT"),
         false,
         {{"removed", "", "App.Main.pump", ""}, {"added", "", "", "App.Other.pump"}}},
        {"two removed, one added: not paired",
         Var("pump1", "T_INT") + Var("pump2", "T_INT"),
         Var("pump3", "T_INT"),
         "",
         false,
         {{"removed", "", "App.Main.pump1", ""},
          {"removed", "", "App.Main.pump2", ""},
          {"added", "", "", "App.Main.pump3"}}},
        {"one removed, two added: not paired",
         Var("valve", "T_INT"),
         Var("valve1", "T_INT") + Var("valve2", "T_INT"),
         "",
         false,
         {{"removed", "", "App.Main.valve", ""},
          {"added", "", "", "App.Main.valve1"},
          {"added", "", "", "App.Main.valve2"}}},
        {"direct: same address, offsets and type",
         Var("startButton", "T_BOOL", "%IX0.1"),
         Var("btnGreen", "T_BOOL", "%IX0.1"),
         "",
         true,
         {{"renamed", "", "App.Main.startButton", "App.Main.btnGreen"}}},
        {"direct: same address, other type",
         Var("level", "T_INT", "%MW8"),
         Var("levels", "T_WORD", "%MW8"),
         "",
         true,
         {{"removed", "", "App.Main.level", ""}, {"added", "", "", "App.Main.levels"}}},
        {"direct: a near name at another address is no rename",
         Var("level", "T_INT", "%MW8"),
         Var("levels", "T_INT", "%MW10"),
         "",
         true,
         {{"removed", "", "App.Main.level", ""}, {"added", "", "", "App.Main.levels"}}},
        {"direct: two rows at one address: not paired",
         Var("a", "T_BOOL", "%QX1.0"),
         Var("b", "T_BOOL", "%QX1.0") + Var("c", "T_BOOL", "%QX1.0"),
         "",
         true,
         {{"removed", "", "App.Main.a", ""},
          {"added", "", "", "App.Main.b"},
          {"added", "", "", "App.Main.c"}}},
        {"direct: structure members follow the structure's address",
         Var("recipe", "T_ST", "%MB20"),
         Var("activeRecipe", "T_ST", "%MB20"),
         "",
         true,
         {{"renamed", "", "App.Main.recipe.on", "App.Main.activeRecipe.on"},
          {"renamed", "", "App.Main.recipe.level", "App.Main.activeRecipe.level"}}},
    };
    // Each case builds its own pair of sources and compares sorted rows, so the tool's order
    // within a group does not matter.
    for (const RenameCase& c : cases) {
        SCOPED_TRACE(c.label);
        const ScratchFile older("old.xml", SymbolText(c.oldMain));
        const ScratchFile newer("new.xml", SymbolText(c.newMain, c.newOther));
        std::vector<std::string> args = {older.Path(), newer.Path()};
        if (c.direct) args.push_back("--direct");
        EXPECT_EQ(Sorted(Diff(args)), Sorted(c.expected));
    }
}

TEST(TagtoolDiff, OpcUaRowsAreRenamedByTheirNodeIdentifier) {
    // A Press object placed under Objects, whose HasComponent references pick its three variables;
    // each source appends its own variables and the closing tag.
    const std::string head = R"(<?xml version="1.0" encoding="utf-8"?>
<UANodeSet xmlns="http://opcfoundation.org/UA/2011/03/UANodeSet.xsd">
  <NamespaceUris><Uri>urn:example:diff</Uri></NamespaceUris>
  <Aliases><Alias Alias="Double">i=11</Alias><Alias Alias="Int32">i=6</Alias></Aliases>
  <UAObject NodeId="ns=1;s=Press" BrowseName="1:Press">
    <DisplayName>Press</DisplayName>
    <References>
      <Reference ReferenceType="Organizes" IsForward="false">i=85</Reference>
      <Reference ReferenceType="HasComponent">ns=1;s=Press.Force</Reference>
      <Reference ReferenceType="HasComponent">ns=1;i=7</Reference>
      <Reference ReferenceType="HasComponent">ns=1;i=8</Reference>
    </References>
  </UAObject>
)";
    // Builds one UAVariable element with the given NodeId, a BrowseName in namespace 1, a DataType
    // alias and a DisplayName.
    const auto variable = [](const char* id, const char* name, const char* type) {
        return std::string("  <UAVariable NodeId=\"") + id + "\" BrowseName=\"1:" + name +
               "\" DataType=\"" + type + "\"><DisplayName>" + name +
               "</DisplayName></UAVariable>\n";
    };
    const ScratchFile older("old_nodeset.xml",
                            head + variable("ns=1;s=Press.Force", "Force", "Double") +
                                variable("ns=1;i=7", "Strokes", "Int32") +
                                variable("ns=1;i=8", "Mode", "Int32") + "</UANodeSet>\n");
    // Force keeps its identifier under a new name (far from the old one) and type; the
    // identifier of Strokes is another one's now; Mode changes only its type.
    const ScratchFile newer("new_nodeset.xml",
                            head + variable("ns=1;s=Press.Force", "PressingForceKN", "Double") +
                                variable("ns=1;i=9", "Strokes", "Int32") +
                                variable("ns=1;i=8", "Mode", "Double") + "</UANodeSet>\n");
    // ns=1;i=9 is not among Press's references: Strokes disappears from the tree.
    const std::vector<Row> rows = Sorted(Diff({older.Path(), newer.Path()}));
    // Force pairs through its unchanged NodeId although its new name is far from the old one;
    // Mode's type change from Int32 to Double lists baseType, type, bitRange and typeIndex;
    // Strokes is removed with no added row, because its new node hangs from nothing.
    EXPECT_EQ(rows,
              Sorted({
                  {"renamed", "", "Root.Objects.Press.Force", "Root.Objects.Press.PressingForceKN"},
                  {"changed", "baseType type bitRange typeIndex", "Root.Objects.Press.Mode",
                   "Root.Objects.Press.Mode"},
                  {"removed", "", "Root.Objects.Press.Strokes", ""},
              }));
}

// ---- Arrays -------------------------------------------------------------------------

TEST(TagtoolDiff, ResizedArrayIsOneChangedRowOrItsElements) {
    // arr grows from 8 to 12 elements under the same name, and vals becomes values with the same
    // type.
    const ScratchFile older("old.xml", SymbolText(Var("arr", "T_A8") + Var("vals", "T_A8")));
    const ScratchFile newer("new.xml", SymbolText(Var("arr", "T_A12") + Var("values", "T_A8")));
    // By default each array is one row, named by its first element.
    const std::vector<Row> whole = Diff({older.Path(), newer.Path()});
    EXPECT_EQ(whole, (std::vector<Row>{
                         {"renamed", "", "App.Main.vals[1]", "App.Main.values[1]"},
                         {"changed", "type bounds", "App.Main.arr[1]", "App.Main.arr[1]"},
                     }));

    // --arrays elements gives a row per element: 8 renamed, 8 changed that keep the whole-array
    // fields, and elements 9 to 12 added, 20 rows in all.
    const std::vector<Row> elements = Diff({older.Path(), newer.Path(), "--arrays", "elements"});
    std::vector<Row> expected;
    // The renamed array's elements pair one by one: same subscripts, same parent.
    for (int i = 1; i <= 8; ++i)
        expected.push_back({"renamed", "", "App.Main.vals[" + std::to_string(i) + "]",
                            "App.Main.values[" + std::to_string(i) + "]"});
    for (int i = 1; i <= 8; ++i) {
        const std::string ref = "App.Main.arr[" + std::to_string(i) + "]";
        expected.push_back({"changed", "type bounds", ref, ref});
    }
    for (int i = 9; i <= 12; ++i)
        expected.push_back({"added", "", "", "App.Main.arr[" + std::to_string(i) + "]"});
    EXPECT_EQ(elements, expected);

    // The element limit holds for either source: nothing written, status 2.
    const ToolRun limited =
        Tool({"diff", older.Path(), newer.Path(), "--arrays", "elements", "--max-elements", "10"});
    EXPECT_EQ(limited.status, 2);
    EXPECT_EQ(limited.out, "");
    EXPECT_EQ(LineCount(limited.err), 1);
}

// ---- Formats, output file, statuses -----------------------------------------------------

TEST(TagtoolDiff, CsvAndJsonLinesCarryTheExportColumnsOfBothSides) {
    const std::string newer = kSource + "/samples/bottling_line_v2.xml";
    // export's header gives the column names that each side of a diff row repeats.
    const ToolRun exported = Tool({"export", kSample, "--direct"});
    const std::vector<std::string> columns = Csv(exported.out)[0];

    const ToolRun csv = Tool({"diff", kSample, newer, "--direct", "--format", "csv"});
    ASSERT_EQ(csv.status, 1) << csv.err;
    const std::vector<CsvRow> rows = Csv(csv.out);
    // The diff header is change and fields, then every export column prefixed old., then every
    // export column again prefixed new.
    std::vector<std::string> header = {"change", "fields"};
    for (const char* side : {"old.", "new."})
        for (const std::string& c : columns)
            header.push_back(side + c);
    ASSERT_EQ(rows[0], header);
    // A header and the six differences between the two samples.
    ASSERT_EQ(rows.size(), 7u);
    // A changed row's sides are the rows export gives for each source.
    const ToolRun exportedNew = Tool({"export", newer, "--direct"});
    for (const CsvRow& row : rows) {
        if (row[0] != "changed") continue;
        // A changed row splits after its two leading columns into an old half and a new half, each
        // as wide as export's header.
        const CsvRow was(row.begin() + 2, row.begin() + 2 + static_cast<long>(columns.size()));
        const CsvRow is(row.begin() + 2 + static_cast<long>(columns.size()), row.end());
        const std::vector<CsvRow> a = Csv(exported.out), b = Csv(exportedNew.out);
        // Each half must equal a row that export gives for its own source, so diff writes the same
        // values export does.
        EXPECT_NE(std::find(a.begin(), a.end(), was), a.end()) << was[0];
        EXPECT_NE(std::find(b.begin(), b.end(), is), b.end()) << is[0];
    }

    const ToolRun jsonl = Tool({"diff", kSample, newer, "--direct", "--format", "jsonl"});
    ASSERT_EQ(jsonl.status, 1);
    std::istringstream in(jsonl.out);
    std::set<std::string> changes;
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        const Json j = ParseJson(line);
        changes.insert(j["change"].text);
        const bool added = j["change"].text == "added", removed = j["change"].text == "removed";
        // An added difference has a null old side and a removed one a null new side; the other
        // kinds carry both sides as objects.
        EXPECT_EQ(j["old"].kind, added ? Json::Null : Json::Object);
        EXPECT_EQ(j["new"].kind, removed ? Json::Null : Json::Object);
        const Json& side = added ? j["new"] : j["old"];
        // The side that exists carries one member per export column, and baseType is a number, not
        // a string.
        EXPECT_EQ(side.members.size(), columns.size());
        EXPECT_EQ(side["baseType"].kind, Json::Number);
        // qStatusWord moved only its address, so fields holds that single column.
        if (j["change"].text == "changed" &&
            j["new"]["reference"].text.find("qStatusWord") != std::string::npos) {
            EXPECT_EQ(j["old"]["address"].text, "%QW4");
            EXPECT_EQ(j["new"]["address"].text, "%QW6");
            ASSERT_EQ(j["fields"].items.size(), 1u);
            EXPECT_EQ(j["fields"][0].text, "address");
        }
    }
    // One line per difference: the six found above, with all four kinds among them.
    EXPECT_EQ(lines, 6);
    EXPECT_EQ(changes, (std::set<std::string>{"removed", "renamed", "changed", "added"}));
}

TEST(TagtoolDiff, ExitStatusFollowsDiffAndOutputFileAppearsWhole) {
    const std::string newer = kSource + "/samples/bottling_line_v2.xml";
    // A source compared with itself gives status 0 and a single summary line, and in the csv
    // format status 0 as well.
    const ToolRun same = Tool({"diff", kSample, kSample});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, kSample + " -> " + kSample + ": no differences\n");
    EXPECT_EQ(Tool({"diff", kSample, kSample, "--format", "csv"}).status, 0);

    struct Trouble {
        const char* label;
        std::vector<std::string> args;
    };
    const Trouble troubles[] = {
        {"missing file", {"diff", kSample, kData + "no_such_file.xml"}},
        {"malformed file", {"diff", kData + "truncated.xml", kSample}},
        {"kinds that do not mix", {"diff", kSample, kData + "ua_machine.xml"}},
        {"one source", {"diff", kSample}},
        {"unknown format", {"diff", kSample, newer, "--format", "xml"}},
        {"bad arrays", {"diff", kSample, newer, "--arrays", "some"}},
        {"direct on OPC UA",
         {"diff", kData + "ua_machine.xml", kData + "ua_machine.xml", "--direct"}},
    };
    // Each case fails before any output: status 2, nothing on standard output, and one line on
    // standard error.
    for (const Trouble& t : troubles) {
        SCOPED_TRACE(t.label);
        const ToolRun run = Tool(t.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(LineCount(run.err), 1) << run.err;
    }

    // The process id makes the name unique, so concurrent runs do not share the file.
    const std::string out = "/tmp/tagtool_diff_" + std::to_string(getpid()) + ".csv";
    // With -o the differences go only to the file, and the status still reports that differences
    // exist.
    const ToolRun written = Tool({"diff", kSample, newer, "--format", "csv", "-o", out});
    EXPECT_EQ(written.status, 1);
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(ReadAll(out), Tool({"diff", kSample, newer, "--format", "csv"}).out);
    // Trouble leaves the earlier file as it was.
    EXPECT_EQ(Tool({"diff", kSample, kData + "garbage.txt", "-o", out}).status, 2);
    EXPECT_EQ(ReadAll(out), Tool({"diff", kSample, newer, "--format", "csv"}).out);
    std::remove(out.c_str());
    // A directory that does not exist makes the output file unwritable, which is status 2.
    const ToolRun nowhere = Tool({"diff", kSample, newer, "-o", "/tmp/no_such_dir_tagtool/x"});
    EXPECT_EQ(nowhere.status, 2);
}

TEST(TagtoolDiff, DeviceNamesTheControllerOfEachProject) {
    // The project archive holds the controllers PLC_Filler_01 and PLC_Capper_02; --device picks
    // which one a project side loads.
    const std::string project = kSource + "/samples/bottling_project/BottlingLine.project";
    // The filler's symbol file in the archive is the bottling line sample.
    EXPECT_EQ(Tool({"diff", project, kSample, "--device", "PLC_Filler_01"}).status, 0);
    // Without --device the project still loads and shows no differences from the sample.
    EXPECT_EQ(Tool({"diff", kSample, project}).status, 0);
    // Two controllers of one project: OLD's, then NEW's.
    const ToolRun two =
        Tool({"diff", project, project, "--device", "PLC_Filler_01", "--device", "PLC_Capper_02"});
    EXPECT_EQ(two.status, 1) << two.err;
    EXPECT_TRUE(HasLine(two.out, "  Application.GVL_IO.iStartButton  BOOL")) << two.out;
    // One --device naming the capper, with the same project on both sides, gives no differences.
    EXPECT_EQ(Tool({"diff", project, project, "--device", "PLC_Capper_02"}).status, 0);
    // --device with no project among the sources, and a third --device, are both argument errors.
    EXPECT_EQ(Tool({"diff", kSample, kSample, "--device", "PLC_Filler_01"}).status, 2);
    EXPECT_EQ(Tool({"diff", project, project, "--device", "PLC_Filler_01", "--device",
                    "PLC_Capper_02", "--device", "PLC_Filler_01"})
                  .status,
              2);
}

TEST(TagtoolDiff, StrictEndsWithStatusThreeWhenALoadLeftSomethingOut) {
    // ua_left_out.csv loads two tags and leaves five rows out.
    const std::string lossy = kData + "ua_left_out.csv";
    const ScratchFile older("old.xml", SymbolText(Var("pump", "T_INT")));
    const ScratchFile newer("new.xml", SymbolText(Var("pump", "T_DINT")));
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"diff", lossy, lossy}, 0},
        {{"diff", lossy, lossy, "--strict"}, 3},
        {{"diff", kData + "ua_tags.csv", lossy}, 1},
        {{"diff", kData + "ua_tags.csv", lossy, "--strict"}, 3},
        {{"diff", older.Path(), older.Path(), "--strict"}, 0},
        {{"diff", older.Path(), newer.Path(), "--strict"}, 1},
        {{"diff", lossy, kData + "garbage.txt", "--strict"}, 2},
    };
    // --strict turns a load that left something out into status 3, which outranks the 1 for
    // differences; without --strict the loss does not count, and a source that fails to load still
    // gives 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        const ToolRun run = Tool(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
    }
}

// ---- Name distance ------------------------------------------------------------------

TEST(TagtoolDiff, NameDistanceCountsEditsOfCharactersWithinItsLimit) {
    struct Case {
        const char* a;
        const char* b;
        int limit;
        bool fold;
        int expected;
    };
    // Between counts character insertions, deletions and substitutions, returns limit + 1 once the
    // distance passes the limit, and ignores case when fold is set; abcdef to badcfe, three swaps
    // of neighbours, costs 4, so a swap is not one edit.
    const Case cases[] = {
        {"pump", "pump", 2, false, 0},
        {"pump", "pumps", 2, false, 1},
        {"pumps", "pump", 2, false, 1},
        {"motor", "motor_1", 2, false, 2},
        {"valve", "valve_xy", 2, false, 3}, // past the limit: limit + 1
        {"kitten", "sitting", 5, false, 3},
        {"flaw", "lawn", 2, false, 2},
        {"Speed", "speed", 2, false, 1},
        {"Speed", "speed", 2, true, 0},
        {"", "ab", 2, false, 2},
        {"", "abc", 2, false, 3},
        {"abcdef", "badcfe", 10, false, 4},
        {"Füllstand", "Fullstand", 2, false, 1}, // one character, two bytes
        {"温度", "温度计", 2, false, 1},
        {"abcdefghij", "abcdefghij_long_tail", 3, false, 4},
        {"\xC3", "\xC3\xA9", 2, false, 1}, // a broken sequence counts byte by byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(NameDistance::Between(c.a, c.b, c.limit, c.fold), c.expected);
        // Every case also runs with its arguments swapped, so the distance must not depend on
        // their order.
        EXPECT_EQ(NameDistance::Between(c.b, c.a, c.limit, c.fold), c.expected);
    }
}

} // namespace
