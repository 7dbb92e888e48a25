// tagtool and what a load leaves out: the "left out" part of info, --strict, reasons
// shown without a second load, and export rows whose reference would find another node.

#include "ArchiveBuilder.h"
#include "CTagNode.h"
#include "HandleBuilder.h"
#include "TagExporter.h"
#include "ToolRun.h"

namespace {

using namespace tooltest;
using testsupport::ScratchDir;

// Seven rows: two tags, five rows left out for four reasons.
const std::string kLeftOut = kData + "ua_left_out.csv";
const std::string kClean = kData + "nested_arrays.xml";

TEST(TagtoolLeftOut, InfoListsEachReasonWithItsCountAndFirstExample) {
    ToolRun run = Tool({"info", kLeftOut});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_TRUE(HasLine(run.out, "left out      5")) << run.out;
    const char* lines[] = {
        "2 rows, csv-unknown-type: ", "First: Motor_Torque (line 3)", "1 row, csv-bad-array: ",
        "First: Levels (line 4)",     "1 row, csv-no-name: ",         "First: (no name) (line 5)",
        "1 row, csv-merged-row: ",    "First: motor_run (line 6)",
    };
    for (const char* piece : lines)
        EXPECT_NE(std::string::npos, run.out.find(piece)) << piece << "\n" << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("nothing left out"));

    run = Tool({"info", kClean});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_TRUE(HasLine(run.out, "nothing left out")) << run.out;
}

TEST(TagtoolLeftOut, InfoJsonHasLeftOutWithNullPlacesWhereUnknown) {
    ToolRun run = Tool({"info", kLeftOut, "--json"});
    ASSERT_EQ(0, run.status) << run.err;
    const Json info = ParseJson(run.out);
    EXPECT_EQ(2, info["tags"].Int());
    const Json& leftOut = info["leftOut"];
    ASSERT_EQ(Json::Array, leftOut.kind) << run.out;
    ASSERT_EQ(4u, leftOut.items.size());
    const Json& first = leftOut[0];
    EXPECT_EQ("csv-unknown-type", first["reason"].text);
    EXPECT_EQ("row", first["kind"].text);
    EXPECT_EQ(2, first["count"].Int());
    EXPECT_FALSE(first["text"].text.empty());
    ASSERT_EQ(2u, first["examples"].items.size());
    EXPECT_EQ("Valve_Angle", first["examples"][1]["name"].text);
    EXPECT_EQ(8, first["examples"][1]["line"].Int());
    EXPECT_EQ(Json::Null, first["examples"][1]["column"].kind);
    long long total = 0;
    for (const Json& e : leftOut.items)
        total += e["count"].Int();
    EXPECT_EQ(5, total);

    run = Tool({"info", kClean, "--json"});
    ASSERT_EQ(0, run.status);
    EXPECT_EQ(Json::Array, ParseJson(run.out)["leftOut"].kind);
    EXPECT_TRUE(ParseJson(run.out)["leftOut"].items.empty());
}

// --strict ends a successful command whose load left something out with status 3, after
// its work; without it, or when nothing is left out, the status is the command's own.
TEST(TagtoolLeftOut, StrictTurnsASuccessThatLeftSomethingOutIntoStatusThree) {
    const std::string ref = "Root.Objects.RT-KWBN47 Folder.Tank_Level";
    struct Case {
        std::vector<std::string> args;
        int plain, strict;
    } cases[] = {
        {{"info", kLeftOut}, 0, 3},
        {{"tree", kLeftOut}, 0, 3},
        {{"lookup", kLeftOut, ref}, 0, 3},
        {{"export", kLeftOut}, 0, 3},
        {{"offset", kLeftOut, ref, "0"}, 0, 3},
        {{"lookup", kLeftOut, ref + "_nope"}, 1, 1}, // not found stays not found
        {{"info", kClean}, 0, 0},
        {{"lookup", kData + "ua_machine.xml", "--with", kLeftOut, "Root.Objects.Tank_Level"}, 0, 3},
        {{"info", kData + "garbage.txt"}, 2, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        ToolRun plain = Tool(args);
        EXPECT_EQ(c.plain, plain.status) << args[0] << " " << args[1] << "\n" << plain.err;
        args.push_back("--strict");
        ToolRun strict = Tool(args);
        EXPECT_EQ(c.strict, strict.status) << args[0] << " " << args[1] << "\n" << strict.err;
        // The work is done all the same (load times aside).
        auto timeless = [](std::string text) {
            const size_t at = text.find("load time");
            return at == std::string::npos ? text : text.erase(at, text.find('\n', at) - at);
        };
        EXPECT_EQ(timeless(plain.out), timeless(strict.out)) << args[0];
        if (c.strict == 3) {
            EXPECT_NE(std::string::npos, strict.err.find(" elements out of the tree (--strict"))
                << strict.err;
        }
    }
    ToolRun generate = Tool({"generate", "3", "--strict"});
    EXPECT_EQ(2, generate.status); // a command that loads nothing does not take it
}

// A document load that fails says the loader's reason with its place, from the one load.
TEST(TagtoolLeftOut, DocumentCommandsGiveTheLoadersReasonWithItsPlace) {
    ScratchDir scratch;
    const std::string broken = scratch / "broken.xml";
    std::ofstream(broken) << "<Symbolconfiguration>\n  <NodeList>\n    <Node name=\"a\">\n";
    ToolRun run = Tool({"checkmem", broken, "a"});
    EXPECT_EQ(2, run.status);
    EXPECT_EQ(1, LineCount(run.err)) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(" at line ")) << run.err;
}

// Two variables of one name in one scope (with another between them): the loader leaves
// the second out and says so, so no export row can bind the first one's address.
TEST(TagtoolLeftOut, AShadowedVariableIsNamedAndNotExported) {
    const std::string file = kData + "shadowed_names.xml";
    ToolRun run = Tool({"info", file, "--json"});
    ASSERT_EQ(0, run.status) << run.err;
    const Json info = ParseJson(run.out);
    ASSERT_EQ(1u, info["leftOut"].items.size()) << run.out;
    EXPECT_EQ("mechZE2", info["leftOut"][0]["examples"][0]["name"].text);
    EXPECT_EQ(19, info["leftOut"][0]["examples"][0]["line"].Int());
    run = Tool({"export", file, "--direct"});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos,
              run.out.find("\nApplication.VARMECHS.mechZE2.status,status,2,Byte,BYTE,1,8,,"
                           "%MB127,0,0,2,\r\n"))
        << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("%MB133")) << run.out;
    // A name that differs in case only is another node for a lookup.
    EXPECT_NE(std::string::npos, run.out.find("Application.VARMECHS.MECHze2,")) << run.out;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Whatever a tree holds, the export leaves out every row whose reference would find
// another node (here under an earlier same-named sibling), and counts it.
TEST(TagExporterShadows, RowsOfAShadowedSiblingAreLeftOutAndCounted) {
    auto h = testsupport::MakeHandle({"App.m.status : Byte addr=%MB127", "App.x : Int addr=%MB121",
                                      "App.m/ dup", "App.m.status : Byte addr=%MB133",
                                      "App.m.speed : Int addr=%MB135"});
    std::vector<CTagNode*> nodes;
    h->GetAllNodes(&nodes);
    struct Text : TagExporter::Sink {
        bool Write(const char* data, size_t size) override {
            text.append(data, size);
            return true;
        }
        std::string text;
    } sink;
    TagExporter exporter(*h, TagExporter::Settings());
    ASSERT_TRUE(exporter.Write(nodes, sink));
    // The second m's status is found as the first m's; its speed, which the first lacks, is
    // found as itself and stays.
    EXPECT_EQ(1u, exporter.RowsLeftOut());
    EXPECT_EQ(3u, exporter.RowsWritten()) << sink.text;
    EXPECT_EQ(1u, Count(sink.text, "\nApp.m.status,status,")) << sink.text;
    EXPECT_NE(std::string::npos, sink.text.find("App.m.speed,")) << sink.text;
}

} // namespace
