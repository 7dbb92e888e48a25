// tagtool export on the samples of every source: RFC 4180 CSV, JSON Lines with the
// lookup answers' keys, element rows, the element limit, the output file and the round
// trip of every row through lookup.

#include "ToolRun.h"

#include <dirent.h>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace {

using namespace tooltest;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string TempPath(const char* stem) {
    char name[64];
    std::snprintf(name, sizeof name, "/tmp/tagtool_%s_%d", stem, static_cast<int>(getpid()));
    return name;
}

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The sources of the round trip: each sample, with the options that load it.
struct Source {
    std::string label;
    std::vector<std::string> args; // files and load options
};

std::vector<Source> Sources() {
    std::vector<Source> sources = {
        {"codesys", {kSample}},
        {"codesys direct", {kSample, "--direct"}},
        // Zones expands its array into its element node; Rails does not (its child has no
        // ArrExp), so the child keeps its own identifier under every element.
        {"nodeset", {kData + "ua_machine.xml"}},
        {"csv", {kData + "ua_tags.csv"}},
        {"odd names", {kData + "odd_names.xml"}},
        // Arrays of values inside an array of structures, one of them two-dimensional.
        {"nested arrays", {kData + "nested_arrays.xml"}},
        {"nested arrays direct", {kData + "nested_arrays.xml", "--direct"}},
        // Same-named variables in one scope: only the first is reachable by reference.
        {"shadowed names direct", {kData + "shadowed_names.xml", "--direct"}},
        {"nodeset and csv",
         {kData + "ua_machine.xml", kData + "ua_tags.csv", kData + "ua_list.CSV"}},
    };
    for (const char* name : {"machine_nodeset.xml", "machine_tags.csv", "machine_list.csv"})
        if (Exists(kSource + "/samples/" + name))
            sources.push_back({name, {kSource + "/samples/" + name}});
    return sources;
}

ToolRun Export(const Source& s, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"export"};
    args.insert(args.end(), s.args.begin(), s.args.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return Tool(args);
}

// lookup --json of refs on the source, in one run.
Json LookupAll(const Source& s, const std::vector<std::string>& refs) {
    std::vector<std::string> args = {"lookup", s.args[0]};
    args.insert(args.end(), refs.begin(), refs.end());
    for (size_t i = 1; i < s.args.size(); ++i) {
        if (s.args[i] == "--direct") {
            args.push_back("--direct");
        } else {
            args.push_back("--with");
            args.push_back(s.args[i]);
        }
    }
    args.push_back("--json");
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return ParseJson(run.out);
}

// ---- Round trip ----------------------------------------------------------------------

TEST(TagtoolExport, EveryCsvRowLooksUpToItsNodeWithTheSameAddress) {
    for (const Source& s : Sources()) {
        for (const char* arrays : {"whole", "elements"}) {
            SCOPED_TRACE(s.label + " --arrays " + arrays);
            const ToolRun run = Export(s, {"--arrays", arrays});
            ASSERT_EQ(run.status, 0) << run.err;
            const std::vector<CsvRow> rows = Csv(run.out);
            ASSERT_GE(rows.size(), 2u);
            const CsvRow& header = rows[0];
            std::map<std::string, size_t> col;
            for (size_t i = 0; i < header.size(); ++i)
                col[header[i]] = i;
            const bool direct = col.count("byteOffset") > 0;
            std::vector<std::string> refs;
            for (size_t r = 1; r < rows.size(); ++r) {
                ASSERT_EQ(rows[r].size(), header.size()) << "row " << r;
                refs.push_back(rows[r][col["reference"]]);
            }
            const Json answers = LookupAll(s, refs);
            ASSERT_EQ(answers["results"].items.size(), refs.size());
            for (size_t r = 1; r < rows.size(); ++r) {
                const Json& a = answers["results"][r - 1];
                const CsvRow& row = rows[r];
                SCOPED_TRACE(refs[r - 1]);
                ASSERT_TRUE(a["found"].boolean);
                EXPECT_EQ(a["path"].text, row[col["reference"]]);
                EXPECT_EQ(a["name"].text, row[col["name"]]);
                EXPECT_EQ(std::to_string(a["baseType"].Int()), row[col["baseType"]]);
                EXPECT_EQ(a["type"].text, row[col["type"]]);
                EXPECT_EQ(std::to_string(a["typeIndex"].Int()), row[col["typeIndex"]]);
                EXPECT_EQ(a["address"].kind == Json::Null ? "" : a["address"].text,
                          row[col["address"]]);
                if (direct && a["address"].kind != Json::Null) {
                    EXPECT_EQ(std::to_string(a["byteOffset"].Int()), row[col["byteOffset"]]);
                    EXPECT_EQ(std::to_string(a["bitOffset"].Int()), row[col["bitOffset"]]);
                }
                EXPECT_EQ(a["comment"].kind == Json::Null ? "" : a["comment"].text,
                          row[col["comment"]]);
            }
        }
    }
}

TEST(TagtoolExport, JsonLinesHaveTheLookupKeysAndValues) {
    for (const Source& s : Sources()) {
        SCOPED_TRACE(s.label);
        const ToolRun run = Export(s, {"--format", "jsonl", "--arrays", "elements"});
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_FALSE(run.out.empty());
        EXPECT_EQ(run.out.back(), '\n');
        std::vector<Json> rows;
        std::vector<std::string> refs;
        for (const std::string& line : Lines(run.out)) {
            rows.push_back(ParseJson(line));
            refs.push_back(rows.back()["ref"].text);
        }
        const Json answers = LookupAll(s, refs);
        ASSERT_EQ(answers["results"].items.size(), rows.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            SCOPED_TRACE(refs[r]);
            const Json& a = answers["results"][r];
            ASSERT_EQ(rows[r].members.size(), a.members.size());
            for (size_t m = 0; m < a.members.size(); ++m) {
                // Same keys in the same order, the same values (as JSON text).
                EXPECT_EQ(rows[r].members[m].first, a.members[m].first);
                const Json& x = rows[r].members[m].second;
                const Json& y = a.members[m].second;
                EXPECT_EQ(x.kind, y.kind) << a.members[m].first;
                EXPECT_EQ(x.text, y.text) << a.members[m].first;
                EXPECT_EQ(x.number, y.number) << a.members[m].first;
                EXPECT_EQ(x.items.size(), y.items.size()) << a.members[m].first;
            }
        }
    }
}

// ---- Rows ------------------------------------------------------------------------------

std::vector<std::string> References(const std::string& csv) {
    std::vector<std::string> refs;
    const std::vector<CsvRow> rows = Csv(csv);
    for (size_t r = 1; r < rows.size(); ++r)
        refs.push_back(rows[r][0]);
    return refs;
}

bool Has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(TagtoolExport, ElementRowsFollowEachOtherAsOffsetMovesThem) {
    // The k-th element row of an array is what offset gives k elements on from the first.
    struct Case {
        std::string file;
        std::string before; // an element row's reference: this, the subscripts, after
        std::string after;
    };
    const std::vector<Case> cases = {
        {kSample, "Application.Conveyor_PRG.positions[", "]"},
        {kSample, "Application.PLC_PRG.filler.heads[", "].bottle.fillLevel"},
        {kSource + "/samples/machine_nodeset.xml", "Root.Objects.Press.Hydraulics.Valves[", "]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before + "..." + c.after);
        std::vector<std::string> rows;
        for (const std::string& ref :
             References(Tool({"export", c.file, "--arrays", "elements"}).out)) {
            if (ref.size() <= c.before.size() + c.after.size() || ref.rfind(c.before, 0) != 0 ||
                ref.compare(ref.size() - c.after.size(), c.after.size(), c.after) != 0)
                continue;
            const std::string middle =
                ref.substr(c.before.size(), ref.size() - c.before.size() - c.after.size());
            if (middle.find_first_not_of("0123456789,") == std::string::npos) rows.push_back(ref);
        }
        ASSERT_GE(rows.size(), 4u);
        for (const size_t k : {size_t(1), size_t(3), rows.size() - 1}) {
            const ToolRun run = Tool({"offset", c.file, rows[0], std::to_string(k), "1", "--json"});
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(ParseJson(run.out)["text"].text, rows[k]) << k;
        }
    }
}

TEST(TagtoolExport, WholeArraysElementsAndWhatIsNotARow) {
    const Source codesys{"codesys", {kSample}};
    const std::vector<std::string> whole = References(Export(codesys, {}).out);
    const std::vector<std::string> elements =
        References(Export(codesys, {"--arrays", "elements"}).out);
    // Folders, structures and arrays of structures give no row; their members do.
    EXPECT_FALSE(Has(whole, "Application.GVL_IO"));
    EXPECT_FALSE(Has(whole, "Application.GVL_IO.mHeadImage"));
    EXPECT_FALSE(Has(whole, "Application.PLC_PRG.filler.heads[1]"));
    EXPECT_TRUE(Has(whole, "Application.GVL_IO.mHeadImage.bottle.fillLevel"));
    // Whole arrays: one row at the first element; members of an array of structures once.
    EXPECT_TRUE(Has(whole, "Application.GVL_Counters.registers[40001]"));
    EXPECT_FALSE(Has(whole, "Application.GVL_Counters.registers[40002]"));
    EXPECT_TRUE(Has(whole, "Application.PLC_PRG.filler.heads[1].bottle.fillLevel"));
    EXPECT_FALSE(Has(whole, "Application.PLC_PRG.filler.heads[2].bottle.fillLevel"));
    EXPECT_EQ(std::set<std::string>(whole.begin(), whole.end()).size(), whole.size());

    // Elements: every element, the last subscript fastest, structures member by member.
    EXPECT_EQ(std::set<std::string>(elements.begin(), elements.end()).size(), elements.size());
    for (int i = 40001; i <= 40010; ++i)
        EXPECT_TRUE(Has(elements, "Application.GVL_Counters.registers[" + std::to_string(i) + "]"));
    const auto at = [&](const std::string& ref) {
        return std::find(elements.begin(), elements.end(), ref) - elements.begin();
    };
    EXPECT_EQ(at("Application.Conveyor_PRG.positions[0,1]"),
              at("Application.Conveyor_PRG.positions[0,0]") + 1);
    EXPECT_EQ(at("Application.Conveyor_PRG.positions[1,0]"),
              at("Application.Conveyor_PRG.positions[0,3]") + 1);
    EXPECT_LT(at("Application.PLC_PRG.filler.heads[1].bottle.fillLevel"),
              at("Application.PLC_PRG.filler.heads[2].bottle.id"));
    EXPECT_TRUE(Has(elements, "Application.PLC_PRG.filler.heads[8].bottle.labelCode"));
    EXPECT_GT(elements.size(), whole.size());

    // OPC UA: an expanded array's parent is no row; its element node is.
    const std::vector<std::string> ua =
        References(Export({"nodeset", {kData + "ua_machine.xml"}}, {"--arrays", "elements"}).out);
    EXPECT_FALSE(Has(ua, "Root.Objects.Press.Zones"));
    EXPECT_TRUE(Has(ua, "Root.Objects.Press.Zones.Zones[2]"));
    EXPECT_FALSE(Has(ua, "Root.Objects.Press"));
    EXPECT_FALSE(Has(ua, "Root.Objects.Orphan"));
}

TEST(TagtoolExport, KindAndFilterChooseTheSameNodesAsTree) {
    const Source codesys{"codesys", {kSample}};
    for (const std::vector<std::string>& extra :
         std::vector<std::vector<std::string>>{{"--kind", "1"}, {"--filter", "fillLevel"}}) {
        SCOPED_TRACE(extra[0]);
        std::vector<std::string> args = {"tree", kSample, "--json"};
        args.insert(args.end(), extra.begin(), extra.end());
        const Json tree = ParseJson(Tool(args).out);
        std::vector<std::string> expected;
        for (const Json& n : tree["nodes"].items)
            if (!n["hasChildren"].boolean && (n["mask"].Int() & 0xFF) != 0)
                expected.push_back(n["path"].text);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(References(Export(codesys, extra).out), expected);
    }
}

TEST(TagtoolExport, CsvQuotingByteOrderMarkAndLineEnds) {
    const ToolRun run = Export({"texts", {kData + "texts.xml"}}, {});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("reference,name,", 0), 0u) << "no BOM unless asked for";
    // Quotes are doubled, line breaks and commas stay inside quoted fields.
    const std::vector<CsvRow> rows = Csv(run.out);
    bool sawLines = false, sawQuoted = false;
    for (const CsvRow& row : rows) {
        if (row[0] == "Texts.lines") {
            sawLines = true;
            EXPECT_EQ(row.back(), "first\nsecond\r\nthird");
        }
        if (row[0] == "Texts.quoted") {
            sawQuoted = true;
            EXPECT_NE(row.back().find("say \"hi\" \\ back"), std::string::npos);
        }
    }
    EXPECT_TRUE(sawLines && sawQuoted);

    const ToolRun bom = Export({"texts", {kData + "texts.xml"}}, {"--bom"});
    ASSERT_EQ(bom.status, 0) << bom.err;
    EXPECT_EQ(bom.out, "\xEF\xBB\xBF" + run.out);
}

TEST(TagtoolExport, NamesThatCannotBeReferencedAreLeftOutAndCounted) {
    // '.', '@' and a name of digits (read as a bit number) break a reference; so does a
    // dotted folder name above a variable. A bracket pair, a line break or blanks at the
    // ends of a name are checked by a lookup and pass.
    const ToolRun run = Tool({"export", kData + "odd_names.xml", "--arrays", "elements"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(References(run.out),
              (std::vector<std::string>{"App.plain", "App.x42", "App.brack[et]", "App.line\nbreak",
                                        "App. padded ", "App.values[1]", "App.values[2]",
                                        "App.values[3]", "App.values[4]"}));
    EXPECT_EQ(run.err, "tagtool: " + kData +
                           "odd_names.xml: 7 rows left out: their references would not find "
                           "their own node (a name that cannot be written in a reference, or "
                           "one an earlier node of the same scope has too)\n");
    // Nothing to say when every row has its reference.
    EXPECT_EQ(Tool({"export", kSample}).err, "");
}

TEST(TagtoolExport, AReferenceTooLongToWriteIsLeftOutAndCounted) {
    // Six nested objects of 200-character names put the variable at the bottom past the
    // handle's 1,024 characters of reference; its row cannot be written, not even empty.
    const std::string path = TempPath("long_refs.xml");
    std::string xml = "<UANodeSet><Aliases><Alias Alias=\"Int32\">i=6</Alias></Aliases>\n";
    std::string first;
    for (int i = 1; i <= 6; ++i) {
        const std::string name(200, char('A' + i));
        if (i == 1) first = name;
        xml += "<UAObject NodeId=\"ns=1;i=" + std::to_string(i) + "\" BrowseName=\"1:" + name +
               "\"><DisplayName>" + name + "</DisplayName><References><Reference " +
               "ReferenceType=\"Organizes\" IsForward=\"false\">" +
               (i == 1 ? std::string("i=85") : "ns=1;i=" + std::to_string(i - 1)) +
               "</Reference></References></UAObject>\n";
    }
    struct Variable {
        int id;
        const char* name;
        int parent; // the object it belongs to
    };
    for (const Variable& v : {Variable{10, "Short", 1}, Variable{11, "Deep", 6}}) {
        const std::string name = v.name;
        xml += "<UAVariable NodeId=\"ns=1;i=" + std::to_string(v.id) + "\" BrowseName=\"1:" + name +
               "\" DataType=\"Int32\"><DisplayName>" + name +
               "</DisplayName><References><Reference ReferenceType=\"HasComponent\" " +
               "IsForward=\"false\">ns=1;i=" + std::to_string(v.parent) +
               "</Reference></References></UAVariable>\n";
    }
    xml += "</UANodeSet>\n";
    { std::ofstream(path, std::ios::binary) << xml; }
    const ToolRun run = Tool({"export", path});
    std::remove(path.c_str());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(References(run.out), (std::vector<std::string>{"Root.Objects." + first + ".Short"}));
    EXPECT_NE(run.err.find(": 1 rows left out"), std::string::npos) << run.err;
}

// ---- Limits, output file, failures ----------------------------------------------------

TEST(TagtoolExport, ElementLimitFailsBeforeWritingAnything) {
    const Source codesys{"codesys", {kSample}};
    const size_t rows = References(Export(codesys, {"--arrays", "elements"}).out).size();
    ASSERT_GT(rows, 10u);
    const ToolRun exact =
        Export(codesys, {"--arrays", "elements", "--max-elements", std::to_string(rows)});
    EXPECT_EQ(exact.status, 0) << exact.err;

    const std::string out = TempPath("limit.csv");
    { std::ofstream(out) << "previous list\n"; }
    const ToolRun over = Export(
        codesys, {"--arrays", "elements", "--max-elements", std::to_string(rows - 1), "-o", out});
    EXPECT_EQ(over.status, 2);
    EXPECT_EQ(over.out, "");
    EXPECT_EQ(LineCount(over.err), 1);
    EXPECT_NE(over.err.find("more than " + std::to_string(rows - 1) + " element rows"),
              std::string::npos)
        << over.err;
    EXPECT_EQ(ReadAll(out), "previous list\n");
    // Whole arrays are not limited by the element bound.
    EXPECT_EQ(Export(codesys, {"--max-elements", "1"}).status, 0);
    unlink(out.c_str());
}

TEST(TagtoolExport, AnArrayWhoseMembersAreAllHiddenIsNotWalked) {
    // 65536 x 65536 elements of a structure of BOOLs, which kind 1 hides: no row, and no
    // walk over four billion elements to find that out.
    const ToolRun run =
        Tool({"export", kData + "hidden_members.xml", "--kind", "1", "--arrays", "elements"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(References(run.out), std::vector<std::string>{"App.count"});
    // Without the kind the members are rows, far more than the limit allows.
    const ToolRun all = Tool({"export", kData + "hidden_members.xml", "--arrays", "elements"});
    EXPECT_EQ(all.status, 2);
    EXPECT_EQ(all.out, "");
}

TEST(TagtoolExport, OutputFileAppearsWholeAndNoTemporaryFileStays) {
    const std::string dir = TempPath("outdir");
    mkdir(dir.c_str(), 0700);
    const std::string out = dir + "/tags.jsonl";
    const ToolRun run = Tool({"export", kSample, "--format", "jsonl", "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadAll(out), Tool({"export", kSample, "--format", "jsonl"}).out);
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & 0044, 0u) << "readable like any new file";

    // A failed load leaves the earlier list alone.
    const ToolRun bad = Tool({"export", kData + "garbage.txt", "-o", out});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(ReadAll(out), Tool({"export", kSample, "--format", "jsonl"}).out);
    // A target that cannot be written: one line, status 2.
    const ToolRun nowhere = Tool({"export", kSample, "-o", dir + "/missing/tags.csv"});
    EXPECT_EQ(nowhere.status, 2);
    EXPECT_EQ(LineCount(nowhere.err), 1);
    // Only the list is in the folder: no temporary file stayed behind.
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"tags.jsonl"});
    unlink(out.c_str());
    rmdir(dir.c_str());
}

} // namespace
