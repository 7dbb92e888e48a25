// tagtool on PLC tool projects: the devices command and .project files as FILE.

#include "ArchiveBuilder.h"
#include "ToolRun.h"

#include <filesystem>

namespace {

using namespace tooltest;
using testsupport::ArchiveEntry;
using testsupport::ScratchDir;

// The bundled sample project with two controllers, used by the tests that expect success.
const std::string kProject = kSource + "/samples/bottling_project/BottlingLine.project";

// Runs with TMPDIR in a scratch folder, so that a temporary folder left behind shows.
class TagtoolProject : public ::testing::Test {
protected:
    // Points TMPDIR at a folder inside the scratch folder so every tool run inherits it. TearDown
    // can then see whether an unpacked project was left there.
    void SetUp() override {
        // Copied at once, because setenv may overwrite the storage that getenv returned.
        const char* old = std::getenv("TMPDIR");
        // Kept apart from the value so an unset TMPDIR is unset again afterwards, not set to an
        // empty string.
        hadTmp = old != nullptr;
        savedTmp = old ? old : "";
        std::filesystem::create_directory(tmp);
        setenv("TMPDIR", tmp.c_str(), 1);
    }
    void TearDown() override {
        // Checked before TMPDIR is restored. A leftover file here means a command did not remove
        // its temporary folder.
        EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "temporary folder left behind";
        if (hadTmp)
            setenv("TMPDIR", savedTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // A project in the scratch folder whose archive holds entries.
    std::string Project(const std::vector<ArchiveEntry>& entries) {
        // The archive takes the project's name with a .tgs extension, which is where the tool
        // looks for it beside the project file, as the lonely.project case shows.
        EXPECT_TRUE(testsupport::Write7z(scratch / "p.tgs", entries));
        std::ofstream(scratch / "p.project") << "project";
        return scratch / "p.project";
    }

    // Declared before tmp because members initialize in declaration order and tmp's initializer
    // uses scratch.
    ScratchDir scratch;
    std::string tmp = scratch / "tmp";
    std::string savedTmp;
    bool hadTmp = false;
};

TEST_F(TagtoolProject, DevicesListsControllersWithApplicationAndSymbolFile) {
    // Two controllers. Each row gives the device, its application and the symbol file's path
    // inside the archive, under the active application's identifier.
    ToolRun run = Tool({"devices", kProject});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", run.err);
    EXPECT_EQ(3, LineCount(run.out));
    EXPECT_TRUE(HasLine(run.out, "PLC_Filler_01  Application  5f3c2a1e-8d4b-4c1f-9a77-0e2b6d1c4f10/"
                                 "BottlingLine.PLC_Filler_01.Application.xml"))
        << run.out;
    EXPECT_TRUE(HasLine(run.out, "PLC_Capper_02  CapperApp    9a0e7b52-64c1-4d3e-8f20-5b7c1d9e3a48/"
                                 "BottlingLine.PLC_Capper_02.CapperApp.xml"))
        << run.out;

    run = Tool({"devices", kProject, "--json"});
    ASSERT_EQ(0, run.status) << run.err;
    Json json = ParseJson(run.out);
    // The bundled index has the version the tool expects.
    EXPECT_TRUE(json["versionOk"].boolean);
    ASSERT_EQ(2u, json["devices"].items.size());
    const Json& capper = json["devices"][1];
    EXPECT_EQ("PLC_Capper_02", capper["name"].text);
    EXPECT_EQ("CapperApp", capper["application"].text);
    // The same identifier heads the symbol file path in the text output above.
    EXPECT_EQ("9a0e7b52-64c1-4d3e-8f20-5b7c1d9e3a48", capper["activeApplication"].text);
    EXPECT_EQ("7e1f3a5c-9b2d-4e6f-a1c3-d5e7f9a1b3c5", capper["deviceGuid"].text);
    EXPECT_EQ("BottlingLine.PLC_Capper_02.CapperApp.xml", capper["symbolFile"].text);
}

// Without --device, the first controller listed is loaded.
TEST_F(TagtoolProject, FileCommandsLoadTheFirstOrTheNamedDevice) {
    ToolRun run = Tool({"info", kProject, "--json"});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ("PLC_Filler_01", ParseJson(run.out)["device"].text);
    // The file reported is the .project given, not the symbol file unpacked from it.
    EXPECT_EQ(kProject, ParseJson(run.out)["file"].text);

    run = Tool({"info", kProject, "--device", "PLC_Capper_02", "--json"});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ("PLC_Capper_02", ParseJson(run.out)["device"].text);

    // The --device=NAME form works as well as a separate value.
    run = Tool({"lookup", kProject, "CapperApp.GVL_Capper.rTorqueLimit", "--device=PLC_Capper_02"});
    EXPECT_EQ(0, run.status) << run.err;
    run = Tool({"lookup", kProject, "CapperApp.GVL_Capper.rTorqueLimit"});
    // Without --device the filler is loaded, which lacks this tag, so the lookup finds nothing.
    EXPECT_EQ(1, run.status) << run.out; // the filler has no such tag
}

TEST_F(TagtoolProject, DocumentCommandsLoadTheNamedDevice) {
    ToolRun run = Tool(
        {"checkmem", kProject, "CapperApp.GVL_Capper.rTorqueLimit", "--device", "PLC_Capper_02"});
    EXPECT_EQ(0, run.status) << run.err;
    const std::string saved = scratch / "host.prj";
    run = Tool({"save", kProject, saved, "--device", "PLC_Capper_02"});
    ASSERT_EQ(0, run.status) << run.err;
    // The saved document carries the chosen device's name.
    EXPECT_NE(std::string::npos, ReadAll(saved).find("devicename=\"PLC_Capper_02\""));
    // --device on a plain symbol file is a usage error.
    run = Tool({"checkmem", kSample, "x", "--device", "PLC_Capper_02"});
    EXPECT_EQ(2, run.status);
    EXPECT_NE(std::string::npos, run.err.find("--device applies to .project files only"));
}

TEST_F(TagtoolProject, FailuresSayWhatIsWrong) {
    const std::string noArchive = scratch / "lonely.project";
    std::ofstream(noArchive) << "project";
    // The archive holds an entry whose name climbs out of the unpack folder, and the tool refuses
    // it.
    const std::string hostile = Project({{"../escaped", "x"}, {"Project.json", "{}"}});
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"devices", kSample}, "devices needs a .project file"},
        {{"devices"}, "devices needs one FILE, a .project"},
        {{"devices", noArchive},
         "no archive " + scratch / "lonely.tgs" + " beside the project file"},
        {{"tree", noArchive}, "lonely.project: no archive "},
        {{"info", kProject, "--device", "PLC_Nope"},
         "no device 'PLC_Nope' in the project (devices: PLC_Filler_01, PLC_Capper_02)"},
        {{"tree", kSample, "--device", "PLC_Filler_01"}, "--device applies to .project files only"},
        {{"devices", hostile}, "cannot be unpacked: refused entry name: \"../escaped\""},
    };
    for (const Case& c : cases) {
        ToolRun run = Tool(c.args);
        // Every case here is a usage or input error with one stderr line.
        EXPECT_EQ(2, run.status) << c.message;
        EXPECT_EQ(1, LineCount(run.err)) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
    }
    // No file named escaped appeared in the scratch folder.
    EXPECT_FALSE(std::filesystem::exists(scratch / "escaped"));
}

// An index of another TagSharingFileVersion is still read. devices succeeds, reports versionOk
// false and warns on stderr.
TEST_F(TagtoolProject, IndexOfAnotherVersionIsReadWithAWarning) {
    const std::string project = Project(
        {{"Project.json",
          "{\"TagSharingFileVersion\":\"2.0\",\"Controllers\":[{\"Name\":\"A\","
          "\"ActiveApplication\":\"g\",\"Applications\":[{\"ObjectGuid\":\"g\",\"Name\":\"App\","
          "\"DeviceGuid\":\"d\",\"SymbolConfiguration\":{\"FileName\":\"a.xml\"}}]}]}"}});
    ToolRun run = Tool({"devices", project, "--json"});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_FALSE(ParseJson(run.out)["versionOk"].boolean);
    EXPECT_NE(std::string::npos, run.err.find("TagSharingFileVersion")) << run.err;
    // The device is listed, but its symbol file is not in the archive.
    run = Tool({"tree", project});
    // The device is listed, but tree fails with status 2 because a.xml is not in the archive.
    EXPECT_EQ(2, run.status);
    EXPECT_NE(std::string::npos, run.err.find("symbol file a.xml of device A in the archive"))
        << run.err;
}

// A controller the index lists but that cannot be used is left out, for the file and for
// the document commands alike.
TEST_F(TagtoolProject, UnusableControllersAreLeftOutArchiveEntries) {
    const std::string symbols = ReadAll(kData + "nested_arrays.xml");
    // Controller A's symbol file sits at g/a.xml, which is its active application's identifier
    // followed by the file name. Spare names an active application "none" and has no applications.
    const std::string project = Project(
        {{"Project.json",
          "{\"Controllers\":[{\"Name\":\"A\",\"ActiveApplication\":\"g\",\"Applications\":[{"
          "\"ObjectGuid\":\"g\",\"Name\":\"App\",\"DeviceGuid\":\"d\",\"SymbolConfiguration\":{"
          "\"FileName\":\"a.xml\"}}]},{\"Name\":\"Spare\",\"ActiveApplication\":\"none\","
          "\"Applications\":[]}]}"},
         {"g/a.xml", symbols}});
    ToolRun run = Tool({"info", project, "--json"});
    ASSERT_EQ(0, run.status) << run.err;
    const Json info = ParseJson(run.out);
    const Json& leftOut = info["leftOut"];
    ASSERT_EQ(1u, leftOut.items.size()) << run.out;
    // Spare is left out for having no active application it can use, and it is counted as an
    // archive entry.
    EXPECT_EQ("vz-no-active-application", leftOut[0]["reason"].text);
    EXPECT_EQ("archive entry", leftOut[0]["kind"].text);
    EXPECT_EQ("Spare", leftOut[0]["examples"][0]["name"].text);

    run = Tool({"devices", project});
    // devices shows the same left-out count in its text.
    EXPECT_NE(std::string::npos, run.out.find("1 archive entry, vz-no-active-application"))
        << run.out;
    const std::string out = scratch / "host.prj";
    // Each command succeeds when run plainly and turns to status 3 with --strict because of the
    // left-out controller. This holds even for devices, which loads no symbol file.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"devices", project},
                                                 {"tree", project},
                                                 {"checkmem", project, "App.lines[1].on"},
                                                 {"save", project, out}}) {
        std::vector<std::string> strict = args;
        strict.push_back("--strict");
        EXPECT_EQ(0, Tool(args).status) << args[0];
        EXPECT_EQ(3, Tool(strict).status) << args[0];
    }
}

} // namespace
