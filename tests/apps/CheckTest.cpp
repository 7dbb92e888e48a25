// tagtool check: resolved references with lookup's answers, the reference list's syntax
// (comments, blanks, line ends, standard input), suggestions ranked among the names of
// the same parent and led by the rename from --was, and the exit statuses.

#include "SymbolFixture.h"
#include "ToolRun.h"

namespace {

using namespace tooltest;

// The second revision of the bottling line sample, in which qConveyorMotor is named
// qConveyorMotor1; the --was test compares it with kSample.
const std::string kV2 = kSource + "/samples/bottling_line_v2.xml";

// Runs tagtool check with --json appended after the given arguments, feeds input to standard input
// when given, expects the exit status and returns the parsed output; a wrong status prints the
// tool's error text beside the failure.
Json CheckJson(const std::vector<std::string>& args, int expectedStatus,
               const std::string* input = nullptr) {
    std::vector<std::string> all = {"check"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("--json");
    const ToolRun run = Tool(all, input);
    EXPECT_EQ(run.status, expectedStatus) << run.err;
    return ParseJson(run.out);
}

// The refs of a result's suggestions in the order the tool ranked them, so a test can compare the
// whole ranking at once.
std::vector<std::string> Suggested(const Json& result) {
    std::vector<std::string> refs;
    for (const Json& s : result["suggestions"].items)
        refs.push_back(s["ref"].text);
    return refs;
}

// check must answer each resolved reference with everything lookup gives for it: a bit of a word,
// a member of an array element, and a BOOL array element.
TEST(TagtoolCheck, ResolvedReferencesCarryLookupsAnswer) {
    const std::vector<std::string> refs = {"Application.GVL_IO.qStatusWord.7",
                                           "Application.PLC_PRG.filler.heads[3].actual_ml",
                                           "Application.GVL_IO.mAlarmBits[17]"};
    std::vector<std::string> args = {kSample};
    args.insert(args.end(), refs.begin(), refs.end());
    args.push_back("--direct");
    const Json checked = CheckJson(args, 0);
    std::vector<std::string> lookupArgs = {"lookup", kSample};
    lookupArgs.insert(lookupArgs.end(), refs.begin(), refs.end());
    lookupArgs.push_back("--direct");
    lookupArgs.push_back("--json");
    // lookup runs on the same references with the same --direct option; its status is not checked,
    // only its results.
    const Json looked = ParseJson(Tool(lookupArgs).out);
    ASSERT_EQ(checked["results"].items.size(), refs.size());
    for (size_t i = 0; i < refs.size(); ++i) {
        const Json& a = checked["results"][i];
        const Json& b = looked["results"][i];
        // Only lookup's members are compared, so check may add members of its own to a result;
        // text, number and item count together cover strings, numbers and arrays.
        for (const auto& member : b.members) {
            SCOPED_TRACE(refs[i] + " " + member.first);
            ASSERT_TRUE(a.Has(member.first));
            EXPECT_EQ(a[member.first].text, member.second.text);
            EXPECT_EQ(a[member.first].number, member.second.number);
            EXPECT_EQ(a[member.first].items.size(), member.second.items.size());
        }
    }
    // count is the number of references checked, missing the number that did not resolve.
    EXPECT_EQ(checked["count"].Int(), 3);
    EXPECT_EQ(checked["missing"].Int(), 0);

    // Without --json the tool writes one line per reference and a summary line.
    const ToolRun text = Tool({"check", kSample, "Application.GVL_IO.mAlarmBits[17]", "--direct"});
    EXPECT_EQ(text.status, 0);
    // A direct address with the element's offset (BOOL elements count in bits).
    EXPECT_TRUE(HasLine(text.out, "ok       Application.GVL_IO.mAlarmBits[17]  "
                                  "ARRAY [0..199] OF BOOL  %MB100.17"))
        << text.out;
    EXPECT_TRUE(HasLine(text.out, "1 reference: 1 resolves, 0 do not"));
}

TEST(TagtoolCheck, ListSkipsBlanksAndCommentsAndKeepsLineNumbers) {
    // A byte order mark, CR LF line ends, blanks around references, a comment after
    // blanks, an empty last line without its line break.
    const std::string list = "\xEF\xBB\xBF# screens\r\n"
                             "\r\n"
                             "  Application.GVL_IO.iStartButton \t\r\n"
                             "   # indented comment\r\n"
                             "Application.GVL_IO.iStartButon\r\n"
                             "\tApplication.PLC_PRG.bottleCount";
    const ScratchFile file("refs.txt", list);
    // The same list is read three ways: from a file with --refs, from standard input with --refs
    // -, and from standard input when - stands among the references.
    const Json fromFile = CheckJson({kSample, "--refs", file.Path()}, 1);
    const Json fromStdin = CheckJson({kSample, "--refs", "-"}, 1, &list);
    const Json fromDash = CheckJson({kSample, "-"}, 1, &list);
    for (const Json* j : {&fromFile, &fromStdin, &fromDash}) {
        const Json& results = (*j)["results"];
        ASSERT_EQ(results.items.size(), 3u);
        EXPECT_EQ(results[0]["ref"].text, "Application.GVL_IO.iStartButton");
        EXPECT_EQ(results[0]["line"].Int(), 3);
        EXPECT_FALSE(results[1]["found"].boolean);
        EXPECT_EQ(results[1]["line"].Int(), 5);
        EXPECT_EQ(results[2]["ref"].text, "Application.PLC_PRG.bottleCount");
        EXPECT_EQ(results[2]["line"].Int(), 6);
        EXPECT_EQ((*j)["missing"].Int(), 1);
    }
    // A NUL ends no reference early: the text after it is part of it.
    const std::string withNul("Application.GVL_IO.iStartButton\0junk\n", 37);
    // The length 37 given to the string keeps the NUL and the text behind it, which construction
    // from a plain C string would cut off; the reference then fails with a reason naming the NUL.
    const Json nul = CheckJson({kSample, "-"}, 1, &withNul);
    EXPECT_FALSE(nul["results"][0]["found"].boolean);
    EXPECT_EQ(nul["results"][0]["reason"].text, "holds a NUL character");
    // A list of comments only holds nothing to miss.
    const ScratchFile none("none.txt", "# nothing yet\n\n");
    // A list of comments and blanks and an empty file both give status 0, unlike the 2 that check
    // gives when no references are named at all.
    EXPECT_EQ(Tool({"check", kSample, "--refs", none.Path()}).status, 0);
    const ScratchFile empty("empty.txt", "");
    EXPECT_EQ(Tool({"check", kSample, "--refs", empty.Path()}).status, 0);
}

TEST(TagtoolCheck, SuggestionsAreTheClosestNamesOfTheSameParentThatResolve) {
    // The first list lies under App.Main and the second under App.Other, so only App.Main names
    // can be suggested for App.Main.pumpSped.
    const ScratchFile source(
        "plant.xml", SymbolText(Var("pumpSpeed", "T_INT") + Var("pumpSpeeds", "T_INT") +
                                    Var("pumpSpread", "T_INT") + Var("pumpSpeedMax", "T_INT") +
                                    Var("valve", "T_ST") + Var("counter", "T_INT"),
                                Var("pumpSpeed", "T_INT")));
    // pumpSped: one edit from pumpSpeed, two from pumpSpeeds and pumpSpread, far from
    // the others; Other.pumpSpeed is of another parent.
    Json j = CheckJson({source.Path(), "App.Main.pumpSped"}, 1);
    // Ranked by distance: pumpSpeed at 1 first, then pumpSpeeds and pumpSpread at 2; pumpSpeedMax,
    // four edits away, and App.Other.pumpSpeed are not offered.
    EXPECT_EQ(Suggested(j["results"][0]),
              (std::vector<std::string>{"App.Main.pumpSpeed", "App.Main.pumpSpeeds",
                                        "App.Main.pumpSpread"}));
    EXPECT_EQ(j["results"][0]["suggestions"][0]["distance"].Int(), 1);
    // --suggest caps how many suggestions are given: 1 keeps only the closest, 0 gives none.
    j = CheckJson({source.Path(), "App.Main.pumpSped", "--suggest", "1"}, 1);
    EXPECT_EQ(Suggested(j["results"][0]), std::vector<std::string>{"App.Main.pumpSpeed"});
    j = CheckJson({source.Path(), "App.Main.pumpSped", "--suggest", "0"}, 1);
    EXPECT_TRUE(j["results"][0]["suggestions"].items.empty());
    // Case counts for nothing in the ranking.
    j = CheckJson({source.Path(), "App.Main.PUMPSPEEDS", "--suggest", "1"}, 1);
    EXPECT_EQ(Suggested(j["results"][0]), std::vector<std::string>{"App.Main.pumpSpeeds"});

    // A misspelled part in the middle of the path: the rest is kept, and only what
    // resolves is suggested (valve has a member "on", pumpSpeed none).
    j = CheckJson({source.Path(), "App.Main.valv.on", "App.Mian.counter", "App.Main.nothingLikeIt"},
                  1);
    // valv becomes valve and the trailing .on is kept; Mian in the middle becomes Main;
    // nothingLikeIt is far from every name, so nothing is offered.
    EXPECT_EQ(Suggested(j["results"][0]), std::vector<std::string>{"App.Main.valve.on"});
    EXPECT_EQ(Suggested(j["results"][1]), std::vector<std::string>{"App.Main.counter"});
    EXPECT_TRUE(j["results"][2]["suggestions"].items.empty());
}

TEST(TagtoolCheck, ReasonSaysWhichPartDoesNotResolve) {
    const struct {
        const char* ref;
        const char* reason;
    } cases[] = {
        {"Application.GVL_IO.qValves[9]", "subscripts [9] outside the bounds [1..8] of qValves"},
        {"Application.Conveyor_PRG.positions[1,4]",
         "subscripts [1,4] outside the bounds [0..2, 0..3] of positions"},
        {"Application.GVL_IO.iStartButton[2]", "iStartButton is not an array"},
        {"Application.GVL_IO.qStatusWord.16",
         "bit 16 beyond the bits 0..15 of Application.GVL_IO.qStatusWord"},
        {"Application.GVL_IO.iStartButton.1", "Application.GVL_IO.iStartButton has no bits"},
        {"Application.GVL_IO.qStatusWord.7.1",
         "Application.GVL_IO.qStatusWord.7 is a bit: nothing lies below it"},
        {"Application.GVL_Nothing.x", "no GVL_Nothing in Application"},
        {"Nowhere", "no Nowhere in the tree"},
    };
    // Each case breaks a different part: a subscript past its bounds in one or two dimensions, a
    // subscript on a scalar, a bit past the word's width, a bit of an element that has none, a
    // part below a bit, an unknown name in a parent and an unknown root.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref);
        // The reason stands without suggestions too.
        const Json j = CheckJson({kSample, c.ref, "--suggest", "0"}, 1);
        EXPECT_EQ(j["results"][0]["reason"].text, c.reason);
    }
}

TEST(TagtoolCheck, WasPutsTheRenameDiffFindsFirst) {
    const std::string list = "Application.GVL_IO.qConveyorMotor\n"
                             "Application.GVL_IO.spareInput\n"
                             "2@Application.GVL_IO.qConveyorMotor\n";
    // The list comes on standard input, and --was names kSample as the earlier source, so the
    // rename of qConveyorMotor to qConveyorMotor1 between the two leads the first reference's
    // suggestions and is marked renamed.
    const Json j = CheckJson({kV2, "--refs", "-", "--was", kSample}, 1, &list);
    const Json& results = j["results"];
    ASSERT_EQ(results.items.size(), 3u);
    ASSERT_FALSE(results[0]["suggestions"].items.empty());
    EXPECT_EQ(results[0]["suggestions"][0]["ref"].text, "Application.GVL_IO.qConveyorMotor1");
    EXPECT_TRUE(results[0]["suggestions"][0]["renamed"].boolean);
    EXPECT_EQ(j["was"].text, kSample);
    // Removed, not renamed: nothing is led.
    for (const Json& s : results[1]["suggestions"].items)
        EXPECT_FALSE(s["renamed"].boolean);
    // The station prefix stays.
    EXPECT_EQ(results[2]["suggestions"][0]["ref"].text, "2@Application.GVL_IO.qConveyorMotor1");

    // Without --was the rename is at best a close name.
    const Json plain = CheckJson({kV2, "--refs", "-"}, 1, &list);
    for (const Json& s : plain["results"][0]["suggestions"].items)
        EXPECT_FALSE(s["renamed"].boolean);

    // A renamed array leads its elements and their members there too.
    const ScratchFile older("old.xml", SymbolText(Var("heads", "T_A8") + Var("other", "T_INT")));
    const ScratchFile newer("new.xml", SymbolText(Var("head", "T_A8") + Var("other", "T_INT")));
    const Json arrays = CheckJson({newer.Path(), "App.Main.heads[5]", "--was", older.Path()}, 1);
    EXPECT_EQ(arrays["results"][0]["suggestions"][0]["ref"].text, "App.Main.head[5]");
    EXPECT_TRUE(arrays["results"][0]["suggestions"][0]["renamed"].boolean);
}

TEST(TagtoolCheck, ExitStatuses) {
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int status;
    };
    // Status 0 when every reference resolves, 1 when one does not, 2 for trouble with the
    // arguments, the list or a source, and 3 under --strict when a load left something out; an
    // unresolved reference outranks the strict status.
    const Case cases[] = {
        {"all resolve", {"check", kSample, "Application.GVL_IO.iStartButton"}, 0},
        {"one does not",
         {"check", kSample, "Application.GVL_IO.iStartButton", "Application.Nothing"},
         1},
        {"unreadable list", {"check", kSample, "--refs", kData + "no_such_list.txt"}, 2},
        {"list and references", {"check", kSample, "--refs", "-", "Application.X"}, 2},
        {"no references", {"check", kSample}, 2},
        {"unreadable source", {"check", kData + "truncated.xml", "Application.X"}, 2},
        {"unreadable earlier source",
         {"check", kSample, "Application.X", "--was", kData + "garbage.txt"},
         2},
        {"earlier source of another kind",
         {"check", kSample, "Application.X", "--was", kData + "ua_machine.xml"},
         2},
        {"bad --suggest", {"check", kSample, "Application.X", "--suggest", "-1"}, 2},
        // ua_left_out.csv loads two tags and leaves five rows out.
        {"strict, a load left rows out",
         {"check", kData + "ua_left_out.csv", "Root.Objects.RT-KWBN47 Folder.Tank_Level",
          "--strict"},
         3},
        {"strict, and a reference does not resolve",
         {"check", kData + "ua_left_out.csv", "Root.Objects.Nothing", "--strict"},
         1},
        {"strict, nothing left out",
         {"check", kData + "nested_arrays.xml", "App.lines[1].vals[0]", "--strict"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ToolRun run = Tool(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        // Each status-2 run explains itself in exactly one line on standard error.
        if (c.status == 2) {
            EXPECT_EQ(LineCount(run.err), 1) << run.err;
        }
    }
}

} // namespace
