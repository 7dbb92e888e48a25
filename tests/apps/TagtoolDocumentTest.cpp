// tagtool's document commands: checkmem, save, load and share, run as a user runs them.

#include "ToolRun.h"

#include <filesystem>

namespace {

using namespace tooltest;

// Ends in a slash so file names can be appended directly. The share test later passes the folder
// without it and expects this exact text back.
const std::string kDocData = kSource + "/tests/document/data/";
const std::string kPlant = kDocData + "plant.xml";
const std::string kPumps = kDocData + "pumps.xml";

// A scratch folder removed at the end of the test.
struct Scratch {
    // Set only when mkdtemp succeeds.
    std::string path;
    Scratch() {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/tagtool-doc-XXXXXX";
        if (mkdtemp(pattern)) path = pattern;
    }
    // remove_all also deletes whatever the commands under test wrote into the folder.
    ~Scratch() { std::filesystem::remove_all(path); }
    std::string File(const std::string& name) const { return path + "/" + name; }
    // Counts only the folder's direct entries, without descending, so a stray output file from a
    // failed command raises the count.
    size_t Count() const {
        size_t n = 0;
        for (auto& e : std::filesystem::directory_iterator(path))
            n += e.path().empty() ? 0 : 1;
        return n;
    }
};

// Binary mode keeps the \r\n line ends exactly as written, so the bytes on disk match the text
// here one for one.
void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

TEST(TagtoolDocument, FailuresGiveStatusAndOneLine) {
    Scratch s;
    // Declares 500 bytes but only five follow (abc\r\n), so the record runs past the end of the
    // file.
    WriteFile(s.File("short.hmi"), "size=500\r\nabc\r\n");
    // Text comes before the size line, then exactly five body bytes that are not XML. The size is
    // honoured and the body fails to parse as record 1.
    WriteFile(s.File("junk.hmi"), "HEAD\nsize=5\r\nabcde\r\n");
    // There is no size line anywhere, so no record is found at all.
    WriteFile(s.File("nosize.hmi"), "nothing here\n");
    // A size value with characters after the digits is rejected as a size line.
    WriteFile(s.File("badline.hmi"), "size=12x\r\n");
    // Status 2 marks bad usage or unreadable input, and status 1 marks a reference with no record.
    // The reference with a lower-case prefix also ends in no record.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"checkmem", kPlant}, 2, "checkmem needs a FILE and at least one REF"},
        {{"checkmem", kData + "garbage.txt", "x"}, 2, "garbage.txt: XML error"},
        {{"checkmem", kDocData + "none.xml", "x"}, 2, "none.xml: cannot read the file"},
        {{"checkmem", kPlant, "PLC_PRG.none"}, 1, "CODESYS@PLC_PRG.none: no record"},
        {{"checkmem", kPlant, "codesys@PLC_PRG.counter"}, 1, "no record"},
        {{"tree", kPlant, "--flag"}, 2, "option --flag does not apply to 'tree'"},
        {{"save", kPlant}, 2, "save needs FILE and OUT"},
        {{"save", kPlant, s.File("o"), "--prefix", "a\nb"}, 2, "--prefix must stay"},
        {{"save", kPlant, s.File("missing/o")}, 2, "No such file or directory"},
        {{"load"}, 2, "load needs OUT"},
        {{"load", s.File("short.hmi")}, 2, "record 1: its 500 bytes run past the end"},
        {{"load", s.File("junk.hmi")}, 2, "record 1: XML error"},
        {{"load", s.File("nosize.hmi")}, 2, "no document record"},
        {{"load", s.File("badline.hmi")}, 2, "record 1: the size line is not"},
        {{"share", kDocData}, 2, "share needs a DIR and at least one NAME"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Tool(c.args);
        // The command name and stderr label the failing case.
        EXPECT_EQ(c.status, run.status) << c.args[0] << " " << run.err;
        // Every failure, whatever its cause, fits on one stderr line.
        EXPECT_EQ(1, LineCount(run.err)) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
    }
    // Only the four fixtures written above remain. Neither the rejected prefix nor the missing
    // folder led save to leave a file behind.
    EXPECT_EQ(4u, s.Count()); // no half-written output was left behind
}

TEST(TagtoolDocument, CheckMemShowsTheRecordAndItsFields) {
    // One bare reference and one with the station prefix written out. The output shows the bare
    // one with that same prefix added.
    ToolRun run = Tool({"checkmem", kPlant, "PLC_PRG.counter.3", "CODESYS@PLC_PRG.label"});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_TRUE(HasLine(run.out, "CODESYS@PLC_PRG.counter.3"));
    // The built record is compared byte for byte as spaced hex.
    EXPECT_TRUE(HasLine(run.out, "  record   E3 15 03 10 00 50 4C 43 5F 50 52 47 2E 63 6F 75 6E "
                                 "74 65 72 00"));
    EXPECT_TRUE(HasLine(run.out, "  size     81"));
    // PLC_PRG.label has 13 characters, so it takes 14 bytes counting the terminating zero.
    EXPECT_TRUE(HasLine(run.out, "  address  PLC_PRG.label (14 bytes with the terminator)"));

    // Options may come before the references. PLC_PRG.free has no direct address, so the run ends
    // with status 1, yet the JSON still carries both records.
    run =
        Tool({"checkmem", kPlant, "--direct", "--flag", "--json", "PLC_PRG.speed", "PLC_PRG.free"});
    EXPECT_EQ(1, run.status); // free has no direct address
    const Json j = ParseJson(run.out);
    EXPECT_TRUE(j["direct"].boolean);
    ASSERT_EQ(2u, j["records"].items.size());
    const Json& r = j["records"][0];
    EXPECT_TRUE(r["built"].boolean);
    // The hex text has twelve bytes, matching length. The address length of 7 is the six
    // characters of %MW100 plus a terminator, counted the same way as the 14 above.
    EXPECT_EQ("A3 15 FF 07 00 25 4D 57 31 30 30 00", r["hex"].text);
    EXPECT_EQ(12, r["length"].Int());
    EXPECT_EQ(0xA3, r["code"].Int());
    EXPECT_EQ(21, r["typeIndex"].Int());
    EXPECT_EQ(7, r["addressLength"].Int());
    EXPECT_EQ("%MW100", r["address"].text);
    // The record that could not be built is still listed, marked built false.
    EXPECT_FALSE(j["records"][1]["built"].boolean);
}

TEST(TagtoolDocument, SaveThenLoadGivesTheSameTree) {
    Scratch s;
    const std::string out = s.File("project.hmi");
    // The prefix keeps its trailing space, and load reports it back exactly.
    ToolRun run = Tool({"save", kPlant, out, "--prefix", "KEZTAG "});
    ASSERT_EQ(0, run.status) << run.err;
    const std::string plant = ReadAll(kPlant);
    const std::string saved = ReadAll(out);
    // Saved layout: the prefix, then size= with the document's byte count in decimal, CRLF, the
    // document unchanged, and a final CRLF. A 1000-byte document would start "KEZTAG
    // size=1000\r\n".
    EXPECT_EQ("KEZTAG size=" + std::to_string(plant.size()) + "\r\n" + plant + "\r\n", saved);

    // Both sides use --json and --direct, so their paths and addresses can be compared node by
    // node.
    const ToolRun tree = Tool({"tree", kPlant, "--json", "--direct"});
    const ToolRun load = Tool({"load", out, "--json", "--direct"});
    ASSERT_EQ(0, load.status) << load.err;
    const Json t = ParseJson(tree.out), l = ParseJson(load.out);
    ASSERT_EQ(1u, l["records"].items.size());
    const Json& rec = l["records"][0];
    EXPECT_EQ("KEZTAG ", rec["prefix"].text);
    EXPECT_EQ(static_cast<long long>(plant.size()), rec["bytes"].Int());
    // Checked as an assertion so the loop below never indexes past the loaded nodes.
    ASSERT_EQ(t["count"].Int(), rec["count"].Int());
    for (size_t i = 0; i < t["nodes"].items.size(); ++i) {
        EXPECT_EQ(t["nodes"][i]["path"].text, rec["nodes"][i]["path"].text);
        EXPECT_EQ(t["nodes"][i]["address"].text, rec["nodes"][i]["address"].text);
    }

    // A host file with text around two records.
    const ToolRun second = Tool({"save", kPumps, s.File("pumps.hmi")});
    // pumps.xml was saved without --prefix, so its record's prefix is empty.
    ASSERT_EQ(0, second.status);
    // Host text sits before, between and after the two records. The load still finds each record
    // by its own size line.
    WriteFile(s.File("two.hmi"),
              "HOST v1\n" + saved + "other host data\n" + ReadAll(s.File("pumps.hmi")) + "END\n");
    run = Tool({"load", s.File("two.hmi"), "--direct"});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("record 1: prefix \"KEZTAG \""));
    // The second record's byte count is that of pumps.xml itself, not of the host file around it.
    EXPECT_NE(std::string::npos,
              run.out.find("record 2: prefix \"\", " + std::to_string(ReadAll(kPumps).size()) +
                           " bytes, root Pumps, 3 nodes"));
    EXPECT_TRUE(HasLine(run.out, "  pressure  WORD  D50"));
}

TEST(TagtoolDocument, ShareListsWhatEachNameGave) {
    // The names are one good name, one absent file, one path that leaves the folder, and another
    // good name. Any name that fails turns the status to 1.
    ToolRun run = Tool({"share", kDocData, "plant", "missing", "../data/plant", "pumps"});
    EXPECT_EQ(1, run.status);
    // Two tables, plant and pumps. The refused and missing names are listed but not counted.
    EXPECT_TRUE(HasLine(run.out, "2 tables from " + kDocData));
    EXPECT_NE(std::string::npos, run.out.find("  plant: "));
    EXPECT_TRUE(HasLine(run.out, "  missing: no file " + kDocData + "missing.xml"));
    EXPECT_TRUE(HasLine(run.out, "  ../data/plant: refused: not a plain table name"));
    EXPECT_TRUE(HasLine(run.out, "  pumps: 3 nodes, root Pumps"));

    // The folder is given without its trailing slash, and the JSON folder has it added back. With
    // every name loaded, the status is 0.
    run = Tool({"share", kDocData.substr(0, kDocData.size() - 1), "pumps", "--json"});
    EXPECT_EQ(0, run.status);
    const Json j = ParseJson(run.out);
    EXPECT_EQ(kDocData, j["folder"].text);
    EXPECT_EQ(1, j["tables"].Int());
    EXPECT_TRUE(j["names"][0]["loaded"].boolean);
    EXPECT_EQ(3, j["names"][0]["nodes"].Int());
}

#ifdef TEST_ADDRESS_LIB
// Built only when an address library is given to the test build. --address may repeat, and each
// one is answered on its own line.
TEST(TagtoolDocument, ShareResolvesAddressesThroughALibrary) {
    ToolRun run = Tool({"share", kDocData, "plant", "pumps", "--library", TEST_ADDRESS_LIB,
                        "--address", "PLC_PRG.axis.position", "--address", "Pumps.on", "--address",
                        "PLC_PRG.delay", "--address", "PLC_PRG.none"});
    // One unresolvable address is enough for status 1, while the other three are still answered.
    EXPECT_EQ(1, run.status) << run.err; // PLC_PRG.none has no address
    EXPECT_TRUE(HasLine(run.out, "  PLC_PRG.axis.position: D402, 1 unit"));
    EXPECT_TRUE(HasLine(run.out, "  Pumps.on: X3, 0 units"));
    EXPECT_TRUE(HasLine(run.out, "  PLC_PRG.delay: T5, 100 units"));
    EXPECT_TRUE(HasLine(run.out, "  PLC_PRG.none: no address"));

    run = Tool({"share", kDocData, "plant", "--library", TEST_ADDRESS_LIB, "--address",
                "PLC_PRG.counter.5", "--json"});
    EXPECT_EQ(0, run.status) << run.err;
    const Json j = ParseJson(run.out);
    ASSERT_EQ(1u, j["addresses"].items.size());
    EXPECT_EQ("D100.5", j["addresses"][0]["address"].text);
    EXPECT_EQ(0, j["addresses"][0]["units"].Int());

    // Each misuse is a usage error with status 2: --address without a library, a library file that
    // cannot be opened, and --library on a command that does not take it.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } failures[] = {
        {{"share", kDocData, "plant", "--address", "x"}, "--address needs --library LIB"},
        {{"share", kDocData, "plant", "--library", kDocData + "none.so"}, "none.so: "},
        {{"tree", kPlant, "--library", TEST_ADDRESS_LIB}, "does not apply to 'tree'"},
    };
    for (const auto& f : failures) {
        run = Tool(f.args);
        EXPECT_EQ(2, run.status);
        EXPECT_NE(std::string::npos, run.err.find(f.message)) << run.err;
    }
}
#endif

} // namespace
