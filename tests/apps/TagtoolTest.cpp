// Runs the built tagtool on the bundled sample and small fixtures: exit status, the
// one-line failure messages, key text lines and the JSON answers.

#include "ToolRun.h"

namespace {

using namespace tooltest;

// ---- Bad input and bad usage --------------------------------------------------------

struct FailureCase {
    // The command line after the program name. An empty list means no arguments at all.
    std::vector<std::string> args;
    // This is 2 in every case below.
    int status;
    std::string message; // expected part of the one stderr line
};

// Each case must fail with its status and print nothing on stdout. It must also write exactly one
// stderr line that starts with "tagtool: " and contains the message.
TEST(TagtoolFailures, ExitStatusAndOneLineMessage) {
    // Never created, so the message carries the system's own No such file or directory text.
    const std::string missing = kData + "no_such_file.xml";
    // Numbers are checked strictly. --depth 0 is refused like a word, and --kind is refused both
    // above 255 and below 0 in the --kind=VALUE form. A SHIFT of twenty digits, beyond any 64-bit
    // integer, gets the same message as a non-number. LEVEL runs from 0 to 30, so 31 fails. The
    // ua_no_type message ends in a newline, which shows that no column follows the line number.
    const std::vector<FailureCase> cases = {
        {{}, 2, "no command given"},
        {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        {{"tree"}, 2, "tree needs at least one FILE"},
        {{"tree", missing}, 2, missing + ": No such file or directory"},
        {{"info", kData}, 2, ": is a directory"},
        {{"info", kData + "empty.xml"}, 2, "empty.xml: empty file"},
        {{"info", kData + "garbage.txt"}, 2, "garbage.txt: XML error: "},
        {{"lookup", kData + "mismatched.xml", "x"},
         2,
         "mismatched.xml: XML error: Start-end tags mismatch at line 7, column"},
        {{"tree", kData + "wrong_root.xml"}, 2, "no Symbolconfiguration element"},
        {{"tree", kData + "ua_machine.xml", kData + "garbage.txt"}, 2, "garbage.txt: XML error"},
        {{"tree", kData + "no_header.xml"}, 2, "no Header element"},
        {{"tree", kSample, "--depth", "x"}, 2, "--depth needs a whole number"},
        {{"tree", kSample, "--depth", "0"}, 2, "--depth needs a whole number"},
        {{"tree", kSample, "--kind", "256"}, 2, "--kind needs a number from 0 to 255"},
        {{"tree", kSample, "--kind=-1"}, 2, "--kind needs a number from 0 to 255"},
        {{"tree", kSample, "--filter"}, 2, "option --filter needs a value"},
        {{"tree", kSample, "--jsn"}, 2, "unknown option --jsn"},
        {{"tree", kSample, "--json=yes"}, 2, "option --json takes no value"},
        {{"lookup", kSample}, 2, "lookup needs a FILE and at least one REF"},
        {{"lookup", kSample, "x", "--depth", "2"}, 2, "option --depth does not apply"},
        {{"offset", kSample, "a"}, 2, "offset needs FILE REF SHIFT [LEVEL]"},
        {{"offset", kSample, "a", "two"}, 2, "SHIFT must be a whole number, not 'two'"},
        {{"offset", kSample, "a", "99999999999999999999"}, 2, "SHIFT must be a whole number"},
        {{"offset", kSample, "a", "1", "31"}, 2, "LEVEL must be a number from 0 to 30"},
        {{"generate", "ten"}, 2, "generate needs N"},
        {{"generate", "-5"}, 2, "generate needs N"},
        {{"generate", "10", "--programs", "0"}, 2, "--programs needs a number"},
        {{"info", ""}, 2, "FILE must not be empty"},
        {{"info", kSample, "--with", ""}, 2, "FILE must not be empty"},
        {{"export"}, 2, "export needs at least one FILE"},
        {{"export", kSample, "--format", "xml"}, 2, "--format of export is csv or jsonl"},
        {{"export", kSample, "--arrays", "some"}, 2, "--arrays is whole or elements"},
        {{"export", kSample, "--max-elements", "0"}, 2, "--max-elements needs a number"},
        {{"export", kSample, "--format", "jsonl", "--bom"}, 2, "--bom applies to CSV"},
        {{"export", kSample, "--json"}, 2, "option --json does not apply to 'export'"},
        {{"export", kSample, "--depth", "2"}, 2, "option --depth does not apply"},
        {{"tree", kSample, "--bom"}, 2, "option --bom does not apply to 'tree'"},
        {{"tree", kData + "ua_tags.csv", "--separator", ";;"}, 2, "--separator needs one"},
        {{"tree", kData + "ua_tags.csv", "--separator", "\""}, 2, "--separator needs one"},
        {{"generate", "3", "--format", "opc"}, 2, "--format of generate is codesys, nodeset"},
        // Sources that cannot share one tree.
        {{"tree", kSample, kData + "ua_tags.csv"},
         2,
         "ua_tags.csv: OPC UA CSV tag list cannot share one tag tree with " + kSample},
        {{"tree", kData + "ua_machine.xml", kSample},
         2,
         "bottling_line.xml: CODESYS symbol configuration cannot share one tag tree with"},
        {{"info", kSample, kData + "texts.xml"},
         2,
         "texts.xml: a second CODESYS symbol configuration would replace " + kSample},
        {{"lookup", kData + "ua_machine.xml", "x", "--direct"},
         2,
         "--direct applies to CODESYS symbol configurations only"},
        // A failure in a later file names that file.
        {{"tree", kData + "ua_machine.xml", "--with", missing}, 2, missing + ": No such file"},
        {{"tree", kData + "prefixed_root.xml"}, 2, "prefixed_root.xml: "},
        // A place without a column names the line only.
        {{"info", kData + "ua_no_type.csv"},
         2,
         "ua_no_type.csv: the header has no Type column at line 1\n"},
        {{"generate", "3", "--json"}, 2, "generate --json needs -o FILE"},
    };
    for (const FailureCase& c : cases) {
        // Each argument is quoted in the trace label so empty arguments, as in the FILE must not
        // be empty cases, stay visible.
        std::string label = "tagtool";
        for (const std::string& a : c.args)
            label += " '" + a + "'";
        SCOPED_TRACE(label);
        const ToolRun run = Tool(c.args);
        EXPECT_EQ(run.status, c.status);
        // A failing command prints nothing on stdout, even with --json.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(LineCount(run.err), 1) << run.err;
        // rfind from position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(run.err.rfind("tagtool: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST(TagtoolFailures, TruncatedXmlNamesTheLineAndColumnWhereTheTextStops) {
    // The parser gives no position when it runs out of input; the tool reports the end of
    // the text, which is where the file was cut.
    const ToolRun run = Tool({"tree", kData + "truncated.xml"});
    // Truncated input is an input error like any other XML error.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(LineCount(run.err), 1);
    EXPECT_NE(run.err.find("truncated.xml: XML error: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" at line 11, column "), std::string::npos) << run.err;
}

TEST(TagtoolFailures, HelpPrintsUsageAndSucceeds) {
    // Both spellings of help print usage on stdout and succeed with nothing on stderr. The usage
    // text must mention the exit status.
    for (const char* flag : {"--help", "-h"}) {
        const ToolRun run = Tool({flag});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind("usage: tagtool", 0), 0u);
        EXPECT_NE(run.out.find("exit status"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
}

// ---- info ---------------------------------------------------------------------------

TEST(TagtoolInfo, ProjectInformationAndCounts) {
    const ToolRun text = Tool({"info", kSample});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(HasLine(text.out, "project       BottlingLine_Hall3")) << text.out;
    EXPECT_TRUE(HasLine(text.out, "device type   CODESYS Control for Linux SL")) << text.out;
    // Without --direct, the symbolic address form is reported.
    EXPECT_TRUE(HasLine(text.out, "addresses     symbolic")) << text.out;

    // With --direct, the JSON answer reports direct true.
    const ToolRun run = Tool({"info", kSample, "--json", "--direct"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json j = ParseJson(run.out);
    EXPECT_EQ(j["project"].text, "BottlingLine_Hall3");
    EXPECT_EQ(j["application"].text, "Application");
    EXPECT_EQ(j["device"].text, "PLC_Filler_01");
    EXPECT_EQ(j["deviceType"].text, "CODESYS Control for Linux SL");
    EXPECT_TRUE(j["direct"].boolean);
    EXPECT_EQ(j["types"].Int(), 47); // declared; the file has two more that are dropped
    EXPECT_GT(j["tags"].Int(), 100);
    EXPECT_GT(j["nodes"].Int(), j["tags"].Int()); // folders have no record
    // Only the kind is checked, since the load time differs between runs.
    EXPECT_EQ(j["loadMs"].kind, Json::Number);
}

TEST(TagtoolInfo, ProjectTextsAreEscapedInJson) {
    const ToolRun run = Tool({"info", kData + "texts.xml", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The raw output is searched first to check the escaping itself: the quotes and the backslash
    // are escaped once each.
    EXPECT_NE(run.out.find(R"("project": "Say \"hi\" \\ back")"), std::string::npos) << run.out;
    const Json j = ParseJson(run.out);
    EXPECT_EQ(j["project"].text, "Say \"hi\" \\ back");
    // Non-ASCII text passes through as UTF-8, and the tab in the application name decodes back to
    // a tab.
    EXPECT_EQ(j["device"].text, "Gerät 1");
    EXPECT_EQ(j["deviceType"].text, "型号 X");
    EXPECT_EQ(j["application"].text, "App\tTab");
}

// ---- lookup -------------------------------------------------------------------------

struct LookupCase {
    // The reference exactly as passed, including any station prefix.
    std::string ref;
    // When true, --direct is appended to the command.
    bool direct;
    // The node path the tool resolved, which drops a station prefix and a bit number.
    std::string path;
    int baseType;
    int typeIndex;
    int size;
    int recordSize;
    int bitRange;
    // This is -1 when the reference selects no bit.
    int bit;
    // One lower and upper bound per array dimension, empty for non-arrays.
    std::vector<std::pair<int, int>> bounds;
    // The subscripts the reference gave, one per dimension.
    std::vector<int> subscripts;
    // An empty value here is compared as JSON null.
    std::string address; // "" for none
    // Checked only in direct mode with an address. Otherwise the key must be absent.
    int byteOffset;
    int bitOffset;
};

TEST(TagtoolLookup, ReportsWhatTheHostIsTold) {
    // In direct mode the offsets place the element inside its variable. mAlarmBits[130] over
    // bounds 0..199 is bit 130, and 130 = 16 × 8 + 2 gives byte offset 16, bit offset 2.
    // qValves[3] over 1..8 is bit 2 from the start, so byte 0, bit 2.
    const std::vector<LookupCase> cases = {
        // Nested structure member inside an array of structures starting at 1.
        {"Application.PLC_PRG.filler.heads[2].bottle.fillLevel",
         false,
         "Application.PLC_PRG.filler.heads[2].bottle.fillLevel",
         14,
         12,
         4,
         4,
         32,
         -1,
         {},
         {},
         "Application.PLC_PRG.filler.heads[2].bottle.fillLevel",
         0,
         0},
        // The array node itself: element size, current subscripts from the reference.
        {"Application.PLC_PRG.filler.heads[8]",
         false,
         "Application.PLC_PRG.filler.heads[8]",
         28,
         0,
         40,
         320,
         0,
         -1,
         {{1, 8}},
         {8},
         "Application.PLC_PRG.filler.heads[8]",
         0,
         0},
        // A station prefix does not change the node.
        {"3@Application.GVL_Counters.registers[40007]",
         false,
         "Application.GVL_Counters.registers[40007]",
         3,
         21,
         2,
         20,
         16,
         -1,
         {{40001, 40010}},
         {40007},
         "Application.GVL_Counters.registers[40007]",
         0,
         0},
        {"Application.Conveyor_PRG.positions[2,3]",
         false,
         "Application.Conveyor_PRG.positions[2,3]",
         14,
         12,
         4,
         48,
         32,
         -1,
         {{0, 2}, {0, 3}},
         {2, 3},
         "Application.Conveyor_PRG.positions[2,3]",
         0,
         0},
        // A bit of a word.
        {"Application.GVL_IO.qStatusWord.3",
         false,
         "Application.GVL_IO.qStatusWord",
         3,
         21,
         2,
         2,
         16,
         3,
         {},
         {},
         "Application.GVL_IO.qStatusWord",
         0,
         0},
        // An enumeration is its base type; TIMER has a host index of its own.
        {"Application.PLC_PRG.state",
         false,
         "Application.PLC_PRG.state",
         8,
         7,
         2,
         2,
         16,
         -1,
         {},
         {},
         "Application.PLC_PRG.state",
         0,
         0},
        {"Application.GVL_Counters.lineTimer",
         false,
         "Application.GVL_Counters.lineTimer",
         26,
         18,
         2,
         2,
         16,
         -1,
         {},
         {},
         "Application.GVL_Counters.lineTimer",
         0,
         0},
        // A non-accessible folder is left out of the runtime address, not of the path.
        {"Application.__SystemInternals.watchdogTime",
         false,
         "Application.__SystemInternals.watchdogTime",
         17,
         15,
         4,
         4,
         32,
         -1,
         {},
         {},
         "Application.watchdogTime",
         0,
         0},
        // REF_TO INT is looked up as an INT of the reference's size.
        {"Application.PLC_PRG.refSpeed",
         false,
         "Application.PLC_PRG.refSpeed",
         8,
         7,
         8,
         8,
         16,
         -1,
         {},
         {},
         "Application.PLC_PRG.refSpeed",
         0,
         0},
        // Direct addresses: the variable's text plus the offset to the tag.
        {"Application.GVL_IO.iStartButton",
         true,
         "Application.GVL_IO.iStartButton",
         1,
         1,
         1,
         1,
         0,
         -1,
         {},
         {},
         "%IX0.0",
         0,
         0},
        {"Application.GVL_IO.mHeadImage.bottle.fillLevel",
         true,
         "Application.GVL_IO.mHeadImage.bottle.fillLevel",
         14,
         12,
         4,
         4,
         32,
         -1,
         {},
         {},
         "%MB200",
         24,
         0},
        // Boolean arrays count 128 bits per 16 bytes.
        {"Application.GVL_IO.mAlarmBits[130]",
         true,
         "Application.GVL_IO.mAlarmBits[130]",
         1,
         1,
         1,
         200,
         0,
         -1,
         {{0, 199}},
         {130},
         "%MB100",
         16,
         2},
        {"Application.GVL_IO.qValves[3]",
         true,
         "Application.GVL_IO.qValves[3]",
         1,
         1,
         1,
         8,
         0,
         -1,
         {{1, 8}},
         {3},
         "%QB10",
         0,
         2},
        // No direct address on the way up: none in direct mode.
        {"Application.PLC_PRG.bottleCount",
         true,
         "Application.PLC_PRG.bottleCount",
         11,
         17,
         4,
         4,
         32,
         -1,
         {},
         {},
         "",
         0,
         0},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.ref + (c.direct ? " --direct" : ""));
        std::vector<std::string> args = {"lookup", kSample, c.ref, "--json"};
        // Options may follow --json in any order.
        if (c.direct) args.push_back("--direct");
        const ToolRun run = Tool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // One reference was given, so there is one result.
        const Json r = ParseJson(run.out)["results"][0];
        // The station prefix stays in ref while path drops it, as the 3@ case shows.
        EXPECT_EQ(r["ref"].text, c.ref);
        EXPECT_TRUE(r["found"].boolean);
        EXPECT_EQ(r["path"].text, c.path);
        EXPECT_EQ(r["baseType"].Int(), c.baseType);
        EXPECT_EQ(r["typeIndex"].Int(), c.typeIndex);
        EXPECT_EQ(r["size"].Int(), c.size);
        // For arrays, recordSize is element size times element count: 8 heads of 40 give 320,
        // registers 40001..40010 give 10 × 2 = 20, positions [0..2,0..3] give 12 × 4 = 48, and
        // mAlarmBits gives 200 × 1. For the rest it equals size.
        EXPECT_EQ(r["recordSize"].Int(), c.recordSize);
        EXPECT_EQ(r["bitRange"].Int(), c.bitRange);
        EXPECT_EQ(r["bit"].Int(), c.bit);
        // Asserted so the loop never reads past the answer's bounds.
        ASSERT_EQ(r["bounds"].items.size(), c.bounds.size());
        for (size_t i = 0; i < c.bounds.size(); ++i) {
            EXPECT_EQ(r["bounds"][i][0].Int(), c.bounds[i].first);
            EXPECT_EQ(r["bounds"][i][1].Int(), c.bounds[i].second);
        }
        ASSERT_EQ(r["subscripts"].items.size(), c.subscripts.size());
        for (size_t i = 0; i < c.subscripts.size(); ++i)
            EXPECT_EQ(r["subscripts"][i].Int(), c.subscripts[i]);
        // A missing address is JSON null, not an empty string.
        if (c.address.empty()) {
            EXPECT_EQ(r["address"].kind, Json::Null);
        } else {
            EXPECT_EQ(r["address"].text, c.address);
        }
        // byteOffset and bitOffset are sent only with a direct address. In symbolic mode, or when
        // no direct address is found on the way up, the keys are absent rather than zero.
        if (c.direct && !c.address.empty()) {
            EXPECT_EQ(r["byteOffset"].Int(), c.byteOffset);
            EXPECT_EQ(r["bitOffset"].Int(), c.bitOffset);
        } else {
            EXPECT_FALSE(r.Has("byteOffset"));
        }
    }
}

TEST(TagtoolLookup, TextFormShowsTheSameFacts) {
    // The flag may come before the reference.
    const ToolRun run = Tool({"lookup", kSample, "--direct", "Application.GVL_IO.mAlarmBits[130]"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(HasLine(run.out, "Application.GVL_IO.mAlarmBits[130]"));
    EXPECT_TRUE(HasLine(run.out, "  base type    1 Bool"));
    // The text form shows the element size first and the whole array's record size in brackets.
    EXPECT_TRUE(HasLine(run.out, "  size         1 (record 200)"));
    EXPECT_TRUE(HasLine(run.out, "  bounds       [0..199]"));
    EXPECT_TRUE(HasLine(run.out, "  subscripts   [130]"));
    EXPECT_TRUE(HasLine(run.out, "  address      %MB100"));
    // Byte offset 16 and bit offset 2 match the JSON case for the same element.
    EXPECT_TRUE(HasLine(run.out, "  byte offset  16"));
    EXPECT_TRUE(HasLine(run.out, "  bit offset   2"));
}

// Each bad reference is paired with a good one. The run ends with status 1, stderr names only the
// bad one, and the JSON still answers both in order.
TEST(TagtoolLookup, MissingReferencesGiveStatusOneAndTheOthersStillAnswer) {
    // heads runs from 1 to 8, positions needs two subscripts, a WORD has bits 0 to 15, and a BOOL
    // has no bits. The last entry shows that names must match case exactly.
    const std::vector<std::string> missing = {
        "Application.PLC_PRG.nothing",
        "Application.PLC_PRG.filler.heads[9]",   // beyond the bounds
        "Application.PLC_PRG.filler.heads[0]",   // below a lower bound of 1
        "Application.Conveyor_PRG.positions[1]", // too few subscripts
        "Application.GVL_IO.qStatusWord.16",     // bit beyond a WORD
        "Application.GVL_IO.iStartButton.0",     // no bit of a BOOL
        "application.plc_prg.bottlecount",       // names match exactly
    };
    for (const std::string& ref : missing) {
        SCOPED_TRACE(ref);
        const ToolRun run =
            Tool({"lookup", kSample, "Application.PLC_PRG.bottleCount", ref, "--json"});
        EXPECT_EQ(run.status, 1);
        // The exact text is the file, then the reference as given, each followed by ": ".
        EXPECT_EQ(run.err, "tagtool: " + kSample + ": " + ref + ": reference not found\n");
        const Json j = ParseJson(run.out);
        ASSERT_EQ(j["results"].items.size(), 2u);
        EXPECT_TRUE(j["results"][0]["found"].boolean);
        EXPECT_FALSE(j["results"][1]["found"].boolean);
        EXPECT_EQ(j["results"][1]["ref"].text, ref);
    }
}

TEST(TagtoolLookup, AbsurdlyLongReferenceGivesAShortMessage) {
    // 3000 repeats of "a." make a 6000-character reference that ends in a dot.
    std::string ref;
    for (int i = 0; i < 3000; ++i)
        ref += "a.";
    const ToolRun run = Tool({"lookup", kSample, ref});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(LineCount(run.err), 1);
    // The message stays under 700 bytes, and the shortening shows as "..." just before ":
    // reference not found".
    EXPECT_LT(run.err.size(), 700u);
    EXPECT_NE(run.err.find("...: reference not found\n"), std::string::npos) << run.err;
}

TEST(TagtoolLookup, CommentsSurviveJsonExactly) {
    struct Case {
        std::string ref;
        std::string comment;
    };
    // The literal is split after \x01 because a hex escape would otherwise swallow the following c
    // as another hex digit.
    const std::vector<Case> cases = {
        {"Texts.quoted", "say \"hi\" \\ back\ttab\x01"
                         "ctl\x1b[31mred"},
        {"Texts.lines", "first\nsecond\r\nthird"},
        {"Texts.wide", "温度 Größe Температура"},
        // An encoded surrogate (ED A0 80) is three ill-formed bytes: one U+FFFD each, as
        // the Unicode "maximal subpart" practice and Windows conversions do.
        {"Texts.lone", "bad \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD surrogate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        const ToolRun run = Tool({"lookup", kData + "texts.xml", c.ref, "--json"});
        ASSERT_EQ(run.status, 0) << run.err;
        // The JSON string decodes back to the comment byte for byte.
        EXPECT_EQ(ParseJson(run.out)["results"][0]["comment"].text, c.comment);
    }
    // Control characters are escaped, never written raw.
    const ToolRun run = Tool({"lookup", kData + "texts.xml", "Texts.quoted", "--json"});
    EXPECT_NE(run.out.find(R"(\ttab\u0001ctl\u001b[31mred)"), std::string::npos) << run.out;
}

TEST(TagtoolLookup, NonAsciiReferenceAndTerminalSafeText) {
    // A non-ASCII name is matched as a reference just as given.
    const ToolRun run = Tool({"lookup", kData + "texts.xml", "Texts.größe", "Texts.quoted"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(HasLine(run.out, "  path         Texts.größe"));
    // No escape sequence reaches the terminal; line breaks do not split a row.
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    // In text form each control character becomes one space: "back\ttab\x01ctl\x1b[31mred" turns
    // into "back tab ctl [31mred", so no escape character is left.
    EXPECT_TRUE(HasLine(run.out, "  comment      say \"hi\" \\ back tab ctl [31mred")) << run.out;
}

// ---- offset -------------------------------------------------------------------------

struct OffsetCase {
    // REF, SHIFT and LEVEL in that order. LEVEL may be left off.
    std::vector<std::string> args; // REF SHIFT [LEVEL]
    int status;
    // 1 when moved, 0 when the move leaves the bounds, -1 when the reference is not found.
    int result;
    // Empty when the JSON text must be null.
    std::string text; // "" when none
};

TEST(TagtoolOffset, MovesElementsAndBits) {
    // Element moves carry across dimensions like counting: positions[0,3] + 1 wraps the second
    // subscript from its upper bound 3 to 0 and raises the first to 1. qStatusWord.3 + 13 would be
    // bit 16, past 15, so the result is 0. registers[40007] + 7 would be 40014, past 40010, so the
    // result is also 0.
    const std::vector<OffsetCase> cases = {
        {{"2@Application.GVL_Counters.registers[40001]", "2", "1"},
         0,
         1,
         "2@Application.GVL_Counters.registers[40003]"},
        {{"Application.GVL_Counters.registers[40010]", "-9"},
         0,
         1,
         "Application.GVL_Counters.registers[40001]"},
        {{"Application.Conveyor_PRG.positions[0,3]", "1"},
         0,
         1,
         "Application.Conveyor_PRG.positions[1,0]"},
        {{"Application.GVL_IO.qStatusWord.3", "4", "0"}, 0, 1, "Application.GVL_IO.qStatusWord.7"},
        // A member inside an array of structures moves the enclosing array.
        {{"Application.PLC_PRG.filler.heads[2].bottle.fillLevel", "3", "1"},
         0,
         1,
         "Application.PLC_PRG.filler.heads[5].bottle.fillLevel"},
        {{"Application.GVL_Counters.registers[40007]", "7", "1"}, 1, 0, ""},
        {{"Application.GVL_IO.qStatusWord.3", "13", "0"}, 1, 0, ""},
        {{"Application.PLC_PRG.nothing[1]", "1"}, 1, -1, ""},
    };
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::vector<std::string> args = {"offset", kSample};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // --json goes after the positional arguments.
        args.push_back("--json");
        const ToolRun run = Tool(args);
        // A reference that is not found gives status 1. A move out of bounds also gives 1, with
        // result 0.
        EXPECT_EQ(run.status, c.status) << run.err;
        const Json j = ParseJson(run.out);
        EXPECT_EQ(j["result"].Int(), c.result);
        // A failed move has null text and one stderr line, while a successful one writes nothing
        // on stderr.
        if (c.text.empty()) {
            EXPECT_EQ(j["text"].kind, Json::Null);
            EXPECT_EQ(LineCount(run.err), 1);
        } else {
            EXPECT_EQ(j["text"].text, c.text);
            EXPECT_EQ(run.err, "");
        }
    }
}

TEST(TagtoolOffset, TextForm) {
    const ToolRun run =
        Tool({"offset", kSample, "Application.GVL_Counters.registers[40001]", "2", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The text form gives the reference, the signed shift and the level, then the new reference
    // and the result with its word.
    EXPECT_EQ(run.out, "Application.GVL_Counters.registers[40001] +2 (level 1): "
                       "Application.GVL_Counters.registers[40003]  [result 1, ok]\n");
}

// ---- tree ---------------------------------------------------------------------------

std::vector<std::string> TreePaths(const std::vector<std::string>& extra) {
    // Every tree call made through this helper loads the bundled sample, with the extra options
    // placed after --json.
    std::vector<std::string> args = {"tree", kSample, "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    const Json j = ParseJson(run.out);
    std::vector<std::string> paths;
    for (const Json& n : j["nodes"].items)
        paths.push_back(n["path"].text);
    // The count field must equal the number of nodes listed under every option set.
    EXPECT_EQ(j["count"].Int(), static_cast<long long>(paths.size()));
    return paths;
}

// True only when item equals one of the paths exactly, not when it is a prefix of one.
bool Contains(const std::vector<std::string>& list, const std::string& item) {
    for (const std::string& s : list)
        if (s == item) return true;
    return false;
}

TEST(TagtoolTree, DepthFilterAndKind) {
    // The root comes first.
    const std::vector<std::string> all = TreePaths({});
    EXPECT_EQ(all.front(), "Application");
    EXPECT_TRUE(Contains(all, "Application.PLC_PRG.filler.heads[1].bottle.fillLevel"));
    EXPECT_TRUE(Contains(all, "Application.__SystemInternals.watchdogTime"));
    // A variable whose type is an empty structure, or a WSTRING, has no node.
    EXPECT_FALSE(Contains(all, "Application.PLC_PRG.spare"));
    EXPECT_FALSE(Contains(all, "Application.GVL_Recipe.operatorNote"));

    // Depth 2 keeps the root and its children, so no path has more than one dot.
    const std::vector<std::string> two = TreePaths({"--depth", "2"});
    EXPECT_TRUE(Contains(two, "Application.PLC_PRG"));
    for (const std::string& p : two)
        EXPECT_LE(std::count(p.begin(), p.end(), '.'), 1) << p;
    // Depth 2 must cut something off the sample.
    EXPECT_LT(two.size(), all.size());

    // The filter keeps the matches and the paths to them, nothing else.
    const std::vector<std::string> filtered = TreePaths({"--filter", "fillLevel"});
    EXPECT_TRUE(Contains(filtered, "Application.PLC_PRG.filler.heads[1].bottle.fillLevel"));
    EXPECT_TRUE(Contains(filtered, "Application.PLC_PRG.filler"));
    EXPECT_FALSE(Contains(filtered, "Application.PLC_PRG.bottleCount"));
    // A filter that matches nothing leaves no nodes at all, not even the root.
    EXPECT_TRUE(TreePaths({"--filter", "nomatchanywhere"}).empty());

    // Kind 1 hides bits and booleans, time and date; strings stay.
    const std::vector<std::string> kind1 = TreePaths({"--kind", "1"});
    EXPECT_FALSE(Contains(kind1, "Application.GVL_IO.iStartButton"));
    EXPECT_FALSE(Contains(kind1, "Application.PLC_PRG.cycleTime"));
    EXPECT_TRUE(Contains(kind1, "Application.GVL_IO.iConveyorSpeed"));
    EXPECT_TRUE(Contains(kind1, "Application.GVL_Recipe.productName"));
    // Kind 0 hides strings too.
    EXPECT_FALSE(Contains(TreePaths({"--kind", "0"}), "Application.GVL_Recipe.productName"));
}

TEST(TagtoolTree, TextColumnsAndDirectAddresses) {
    // --filter keeps the rows for mHeadImage and its members, and --direct fills the ADDRESS
    // column.
    const ToolRun run = Tool({"tree", kSample, "--direct", "--filter", "mHeadImage"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream in(run.out);
    std::string header, line;
    std::getline(in, header);
    EXPECT_EQ(header.rfind("NAME", 0), 0u);
    // Column starts are found in the header text and then used to slice every row, which also
    // checks that the rows line up with the header.
    const size_t typeCol = header.find("TYPE"), addrCol = header.find("ADDRESS"),
                 commentCol = header.find("COMMENT");
    ASSERT_NE(addrCol, std::string::npos) << run.out;
    bool sawVariable = false, sawMember = false;
    while (std::getline(in, line)) {
        // Names are indented two spaces per level. mHeadImage, at depth 2, has four spaces, and
        // fillLevel, two levels lower, has eight.
        if (line.find("    mHeadImage ") == 0) {
            sawVariable = true;
            EXPECT_EQ(line.substr(typeCol, 11), "ST_FillHead");
            // The seven characters include the padding space, so the column holds exactly %MB200.
            EXPECT_EQ(line.substr(addrCol, 7), "%MB200 ");
            EXPECT_EQ(line.substr(commentCol), "Mirror of filler head 1 for the panel");
        }
        if (line.find("        fillLevel") == 0) {
            sawMember = true;
            // A member shows the variable's address plus its byte offset, which is 24 as in the
            // lookup of the same member.
            EXPECT_EQ(line.substr(addrCol, 10), "%MB200+24 ");
        }
    }
    EXPECT_TRUE(sawVariable) << run.out;
    EXPECT_TRUE(sawMember) << run.out;

    // Line breaks in comments do not split a row.
    const ToolRun lines = Tool({"tree", kData + "texts.xml", "--filter", "lines"});
    ASSERT_EQ(lines.status, 0) << lines.err;
    // The comment "first\nsecond\r\nthird" is joined with " | " on one row.
    EXPECT_NE(lines.out.find("  first | second | third\n"), std::string::npos) << lines.out;
}

// ---- OPC UA sources -----------------------------------------------------------------

TEST(TagtoolSources, KindIsFoundFromTheRootElementAndTheExtension) {
    // A NodeSet behind a byte order mark, a declaration and a comment that mentions an
    // element; a CSV list whose extension is upper case.
    const ToolRun run = Tool(
        {"info", kData + "ua_machine.xml", kData + "ua_tags.csv", kData + "ua_list.CSV", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json j = ParseJson(run.out);
    // Files of different kinds still form one source, and kinds lists each file's kind in argument
    // order.
    EXPECT_EQ(j["source"].text, "opcua");
    ASSERT_EQ(j["kinds"].items.size(), 3u);
    EXPECT_EQ(j["kinds"][0].text, "nodeset");
    EXPECT_EQ(j["kinds"][1].text, "csv");
    EXPECT_EQ(j["kinds"][2].text, "csv");
    ASSERT_EQ(j["files"].items.size(), 3u);
    // file names the first file given.
    EXPECT_EQ(j["file"].text, kData + "ua_machine.xml");
    // Press and Tool; Orphan is not reachable from the Objects folder.
    EXPECT_EQ(j["objects"].Int(), 2);
    // 9 NodeSet variables, 4 table rows (BIT is no table type), 2 list rows.
    EXPECT_EQ(j["variables"].Int(), 15);
    EXPECT_EQ(j["types"].Int(), 5); // the aliases
    // These sources have no project, so the field is null.
    EXPECT_EQ(j["project"].kind, Json::Null);

    const ToolRun text = Tool({"info", kData + "ua_machine.xml"});
    ASSERT_EQ(text.status, 0) << text.err;
    // The text form for the NodeSet alone counts its 9 variables.
    EXPECT_TRUE(HasLine(text.out, "source        OPC UA NodeSet")) << text.out;
    EXPECT_TRUE(HasLine(text.out, "objects       2")) << text.out;
    EXPECT_TRUE(HasLine(text.out, "variables     9")) << text.out;
}

TEST(TagtoolSources, FilesLoadInOrderIntoOneTree) {
    const ToolRun run = Tool({"tree", kData + "ua_machine.xml", kData + "ua_list.CSV", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json tree = ParseJson(run.out);
    std::vector<std::string> paths;
    for (const Json& n : tree["nodes"].items)
        paths.push_back(n["path"].text);
    // The list's rows go under the Objects node the NodeSet made, after its objects.
    const std::vector<std::string> expected = {"Root", "Root.Objects", "Root.Objects.Press",
                                               "Root.Objects.Press.Force"};
    // Asserted first so the comparison reads only paths that exist.
    ASSERT_GE(paths.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), paths.begin()));
    // The list's two rows come last, in their file order.
    EXPECT_EQ(paths[paths.size() - 2], "Root.Objects.Lamp2");
    EXPECT_EQ(paths.back(), "Root.Objects.Count");
    // OPC UA trees show the node identifiers without being asked.
    EXPECT_EQ(tree["nodes"].items.back()["address"].text, "1:s:/HMI_DataProvider/Count");
    const ToolRun text = Tool({"tree", kData + "ua_machine.xml"});
    ASSERT_EQ(text.status, 0) << text.err;
    // Without --direct, the text row still ends in the type and the node address.
    EXPECT_NE(text.out.find("Boolean  1:i:42\n"), std::string::npos) << text.out;
    // Loading the same NodeSet twice merges, it does not double.
    const ToolRun twice =
        Tool({"info", kData + "ua_machine.xml", kData + "ua_machine.xml", "--json"});
    ASSERT_EQ(twice.status, 0) << twice.err;
    // Loading the same NodeSet twice gives the same node count as one load.
    EXPECT_EQ(ParseJson(twice.out)["nodes"].Int(),
              ParseJson(Tool({"info", kData + "ua_machine.xml", "--json"}).out)["nodes"].Int());
}

TEST(TagtoolSources, LookupGivesTheRuntimeNodeIdentifier) {
    struct Case {
        std::vector<std::string> files;
        std::string ref;
        std::string address;
        std::string nodeId;
        // Compared with the answer's baseType.
        int baseType;
    };
    const std::vector<Case> cases = {
        {{"ua_machine.xml"},
         "Root.Objects.Press.Force",
         "1:s:Press.Force",
         "ns=1;s=Press.Force",
         15},
        {{"ua_machine.xml"}, "Root.Objects.Press.Running", "1:i:42", "ns=1;i=42", 1},
        {{"ua_machine.xml"},
         "Root.Objects.Press.Strokes[3]",
         "1:s:Press.Strokes[3]",
         "ns=1;s=Press.Strokes",
         10},
        // The element of an expanded array takes the array's identifier.
        {{"ua_machine.xml"},
         "Root.Objects.Press.Zones.Zones[2]",
         "1:s:Press.Zones[2]",
         "ns=1;s=Press.Zones[0]",
         15},
        {{"ua_machine.xml"},
         "Root.Objects.Press.Tool.Heater.Temp",
         "1:s:Press.Tool.Temp",
         "ns=1;s=Press.Tool.Temp",
         15},
        {{"ua_tags.csv"},
         "Root.Objects.RT-KWBN47 Folder.Motor1",
         "1:b:0x03000000",
         "ns=1;b=0x03000000",
         10},
        {{"ua_list.CSV"},
         "Root.Objects.HMI_DataProvider.Lamp2",
         "1:s:/HMI_DataProvider/Lamp2",
         "ns=1;s=/HMI_DataProvider/Lamp2",
         1},
        // The list rows go under the table's folder when the table came first.
        {{"ua_tags.csv", "ua_list.CSV"},
         "Root.Objects.RT-KWBN47 Folder.Count",
         "1:s:/HMI_DataProvider/Count",
         "ns=1;s=/HMI_DataProvider/Count",
         9},
    };
    // The keys of a CODESYS answer: every source answers in the same shape.
    const Json codesys =
        ParseJson(Tool({"lookup", kSample, "Application.PLC_PRG.bottleCount", "--json"}).out);
    // The keys are taken in order from a symbol-configuration answer.
    std::vector<std::string> codesysKeys;
    for (const auto& m : codesys["results"][0].members)
        codesysKeys.push_back(m.first);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        std::vector<std::string> args = {"lookup", kData + c.files[0], c.ref, "--json"};
        // Files after the first are added with --with.
        for (size_t i = 1; i < c.files.size(); ++i) {
            args.push_back("--with");
            args.push_back(kData + c.files[i]);
        }
        const ToolRun run = Tool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const Json j = ParseJson(run.out);
        EXPECT_EQ(j["source"].text, "opcua");
        const Json& r = j["results"][0];
        EXPECT_EQ(r["address"].text, c.address);
        // sourceAddress holds the node identifier in ns=…;s=… form, while address holds the tool's
        // own form.
        EXPECT_EQ(r["sourceAddress"].text, c.nodeId);
        EXPECT_EQ(r["baseType"].Int(), c.baseType);
        std::vector<std::string> keys;
        for (const auto& m : r.members)
            keys.push_back(m.first);
        // Vector comparison is order-sensitive, so the keys must match in count and order, not
        // just as a set.
        EXPECT_EQ(keys, codesysKeys);
    }
    const ToolRun text = Tool({"lookup", kData + "ua_machine.xml", "Root.Objects.Press.Running"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(HasLine(text.out, "  address      1:i:42")) << text.out;
    EXPECT_TRUE(HasLine(text.out, "  node id      ns=1;i=42")) << text.out;
}

TEST(TagtoolSources, SeparatorOption) {
    // mkstemps keeps the last four characters, .csv, so the file is read as a CSV table.
    char name[] = "/tmp/tagtool_semi_XXXXXX.csv";
    const int fd = mkstemps(name, 4);
    ASSERT_GE(fd, 0);
    // Three columns separated by semicolons, with CRLF line ends.
    const std::string text = "Identifiers;Address;Type\r\nValve;x;BOOL\r\nFlow;x;REAL\r\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    const ToolRun semi = Tool({"info", name, "--separator", ";", "--json"});
    ASSERT_EQ(semi.status, 0) << semi.err;
    // Split on semicolons, the two data rows are variables.
    EXPECT_EQ(ParseJson(semi.out)["variables"].Int(), 2);
    // With the default comma the header is one field: the plain-list layout, no rows.
    const ToolRun comma = Tool({"info", name, "--json"});
    ASSERT_EQ(comma.status, 0) << comma.err;
    EXPECT_EQ(ParseJson(comma.out)["variables"].Int(), 0);
    unlink(name);
}

// ---- generate -----------------------------------------------------------------------

TEST(TagtoolGenerate, EveryFormatLoadsBack) {
    struct Case {
        // Passed as --format.
        std::string format;
        std::string suffix;
        std::string source;
        long long variables; // at least
    };
    const std::vector<Case> cases = {{"nodeset", ".xml", "opcua", 300},
                                     {"csv", ".csv", "opcua", 250},
                                     {"csv-list", ".csv", "opcua", 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // mkstemps replaces the six X before the suffix, and the suffix length tells it how many
        // trailing characters to keep.
        std::string name = "/tmp/tagtool_gen_XXXXXX" + c.suffix;
        const int fd = mkstemps(&name[0], static_cast<int>(c.suffix.size()));
        ASSERT_GE(fd, 0);
        // Only the name is needed, since the tool writes the file itself.
        close(fd);
        const ToolRun gen =
            Tool({"generate", "300", "--format", c.format, "--programs", "3", "-o", name});
        ASSERT_EQ(gen.status, 0) << gen.err;
        const ToolRun info = Tool({"info", name, "--json"});
        // Removed before the asserts so a failing load still cleans up the file.
        unlink(name.c_str());
        ASSERT_EQ(info.status, 0) << info.err;
        const Json j = ParseJson(info.out);
        EXPECT_EQ(j["source"].text, c.source);
        EXPECT_GE(j["variables"].Int(), c.variables);
    }
}

TEST(TagtoolGenerate, WritesALoadableFile) {
    char name[] = "/tmp/tagtool_gen_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    const ToolRun gen = Tool({"generate", "200", "--programs", "4", "-o", name});
    // A build without the generator answers status 2 with "not available". The test is then
    // skipped after the file is removed.
    if (gen.status == 2 && gen.err.find("not available") != std::string::npos) {
        unlink(name);
        GTEST_SKIP() << "built without the file generator";
    }
    ASSERT_EQ(gen.status, 0) << gen.err;
    const ToolRun info = Tool({"info", name, "--json"});
    unlink(name);
    ASSERT_EQ(info.status, 0) << info.err;
    // At least as many tags as the 200 requested.
    EXPECT_GE(ParseJson(info.out)["tags"].Int(), 200);
}

} // namespace
