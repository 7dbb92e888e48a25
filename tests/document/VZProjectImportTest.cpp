/*
 * Tests the import of a project's tag-sharing archive in three layers: parsing the JSON index into
 * VZ_DEVICE records, naming the archive and the temporary VZ_ folders, and the full
 * LoadVZProjectFile path through unpacking, device choice and symbol loading. The fixture puts
 * recorders in place of the host window, busy runner and device chooser, and points TMPDIR at a
 * scratch folder. This lets every message box, busy text and device choice be checked, and lets
 * TearDown require that no import left a temporary folder behind. Archives are written with
 * Write7z from index and symbol XML strings built by the helpers below.
 */
#include "VZProjectImport.h"
#include "ArchiveBuilder.h"
#include "ArchiveUnpacker.h"
#include "CDeviceChooser.h"
#include "CHostWindow.h"
#include "CodesysDocument.h"
#include "DocumentTestUtil.h"
#include "RecordingHost.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using doctest::Wide;
using testsupport::ArchiveEntry;
using testsupport::ScratchDir;
using testsupport::Write7z;

namespace {

// A symbol file with one INT variable App.GVL.<name>.
std::string SymbolXml(const std::string& name) {
    // One INT of size 2 nested under App.GVL, so a loaded file answers for the tag App.GVL.<name>,
    // which is the tag Has() looks for.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Symbolconfiguration><Header>"
           "<ProjectInfo name=\"P\" /></Header><TypeList><TypeSimple name=\"T_INT\" size=\"2\" "
           "swapsize=\"2\" typeclass=\"Int\" iecname=\"INT\" /></TypeList><NodeList>"
           "<Node name=\"App\"><Node name=\"GVL\"><Node name=\"" +
           name +
           "\" type=\"T_INT\" access=\"ReadWrite\" /></Node></Node></NodeList>"
           "</Symbolconfiguration>\n";
}

// One controller whose active application is its only one.
std::string Controller(const std::string& name, const std::string& guid, const std::string& file,
                       const std::string& deviceGuid = "dev-") {
    // The application's ObjectGuid equals ActiveApplication, so the parser takes it. For example,
    // Controller("Filler", "g-1", "filler.xml") expects g-1/filler.xml in the archive and gets the
    // DeviceGuid "dev-Filler".
    return "{\"Name\":\"" + name + "\",\"ActiveApplication\":\"" + guid +
           "\",\"Applications\":[{\"ObjectGuid\":\"" + guid + "\",\"Name\":\"App_" + name +
           "\",\"DeviceGuid\":\"" + deviceGuid + name +
           "\",\"SymbolConfiguration\":{\"FileName\":\"" + file + "\"}}]}";
}

std::string Index(const std::string& controllers, const std::string& version = "\"1.0.2\"") {
    // An empty version drops the key altogether. The version text goes in raw, so callers quote it
    // to make a JSON string, or pass 1.0 bare to test a non-string.
    std::string head = version.empty() ? "" : "\"TagSharingFileVersion\":" + version + ",";
    return "{" + head + "\"Controllers\":[" + controllers + "]}";
}

// The two-controller project most tests use.
std::vector<ArchiveEntry> GoodProject(const std::string& version = "\"1.0.2\"") {
    // Each symbol file sits at <guid>/<FileName>, matching the Controller entries, so both devices
    // can load.
    return {{"Project.json", Index(Controller("Filler", "g-1", "filler.xml") + "," +
                                       Controller("Capper", "g-2", "capper.xml"),
                                   version)},
            {"g-1/filler.xml", SymbolXml("fillerCount")},
            {"g-2/capper.xml", SymbolXml("capperCount")}};
}

// Records the busy texts and runs the work at once.
class RecordingBusy : public CBusyRunner {
public:
    // Runs the work at once on the calling thread and returns its result, so the import sees the
    // value the work produced.
    int Run(void*, const wchar_t* text, const std::function<int()>& work) override {
        texts.push_back(text);
        return work();
    }
    std::vector<std::wstring> texts;
};

// The text numbers of the message boxes shown (the host's texts are "text <n>").
std::vector<int> Numbers(const testsupport::RecordingHost& host) {
    std::vector<int> n;
    for (const auto& box : host.boxes) {
        EXPECT_EQ(L"KEZScreen", box.caption);
        // Drops the five-character "text " prefix and parses the rest, so "text 7" gives 7. Every
        // box must also carry the same caption.
        n.push_back(std::stoi(box.text.substr(5)));
    }
    return n;
}

class RecordingChooser : public CDeviceChooser {
public:
    // Records the offered list and the preselected index, then answers with pick and confirm.
    // Setting confirm to 0, or pick outside the list, drives the cancelled and impossible cases.
    int ChooseDevice(const VZDeviceArray& list, int& sel) override {
        seen = list;
        initial = sel;
        sel = pick;
        return confirm;
    }
    VZDeviceArray seen;
    int initial = -1;
    int pick = 0;
    int confirm = 1;
};

class VZProjectImportTest : public ::testing::Test {
protected:
    // Saves whether TMPDIR was set, not just its value, so TearDown can either restore it or unset
    // it.
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        savedTmp = old ? old : "";
        hadTmp = old != nullptr;
        fs::create_directory(tmp);
        fs::create_directory(garbage);
        // Imports create their VZ_ folders under TMPDIR, so pointing it at tmp makes any leftover
        // visible to TearDown.
        setenv("TMPDIR", tmp.c_str(), 1);
        SetHostWindow(&host);
        SetBusyRunner(&busy);
        SetDeviceChooser(&chooser);
    }
    void TearDown() override {
        // Every path out of an import removes its temporary folder.
        EXPECT_TRUE(fs::is_empty(tmp)) << "temporary folder left behind";
        SetHostWindow(nullptr);
        SetBusyRunner(nullptr);
        SetDeviceChooser(nullptr);
        if (hadTmp)
            setenv("TMPDIR", savedTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // Writes the archive beside project.project and returns the project path.
    std::wstring Project(const std::vector<ArchiveEntry>& entries) {
        // Only the project path matters, not its contents, since the archive is looked up beside
        // it as line.tgs. Write7z's reason for a failure lands in why.
        std::string why;
        EXPECT_TRUE(Write7z(scratch / "line.tgs", entries, &why)) << why;
        std::ofstream(scratch / "line.project") << "project";
        return Wide(scratch / "line.project");
    }
    int Import(CodesysDocument& doc, const std::wstring& project) {
        return doc.LoadVZProjectFile(project, Wide(garbage), nullptr);
    }
    // A document already holding a file, to see what a failed import leaves.
    void Preload(CodesysDocument& doc) {
        std::ofstream(scratch / "before.xml") << SymbolXml("before");
        // Gives the document the tag App.GVL.before, so a failed import shows whether it kept or
        // emptied earlier contents.
        ASSERT_EQ(1, doc.LoadFile(Wide(scratch / "before.xml"), Wide(garbage), 0));
    }
    static bool Has(CodesysDocument& doc, const wchar_t* tag) {
        int len = 0, bit = 0;
        // A non-null node means the tag exists. The length and bit written back are not checked.
        return doc.LookupTagAddress(tag, &len, &bit, 0) != nullptr;
    }

    ScratchDir scratch;
    // These joins read scratch, which works because members are initialized in declaration order
    // and scratch is declared first.
    std::string tmp = scratch / "tmp";
    std::string garbage = scratch / "garbage";
    std::string savedTmp;
    bool hadTmp = false;
    testsupport::RecordingHost host;
    RecordingBusy busy;
    RecordingChooser chooser;
};

// ---- The index ----------------------------------------------------------------------

TEST(VZIndexTest, DeviceFieldsComeFromControllerAndActiveApplication) {
    // Two applications share g-b, and the test expects "App" (d-b), the first of them, rather than
    // "Second". The "Sim" application is skipped because its guid is not the active one.
    std::string json = "{\"Controllers\":[{\"Name\":\"PLC_1\",\"ActiveApplication\":\"g-b\","
                       "\"Applications\":["
                       "{\"ObjectGuid\":\"g-a\",\"Name\":\"Sim\",\"DeviceGuid\":\"d-a\","
                       "\"SymbolConfiguration\":{\"FileName\":\"sim.xml\"}},"
                       "{\"ObjectGuid\":\"g-b\",\"Name\":\"App\",\"DeviceGuid\":\"d-b\","
                       "\"SymbolConfiguration\":{\"FileName\":\"app.xml\"}},"
                       "{\"ObjectGuid\":\"g-b\",\"Name\":\"Second\",\"DeviceGuid\":\"d-c\","
                       "\"SymbolConfiguration\":{\"FileName\":\"second.xml\"}}]}]}";
    // The array starts with three elements and ends with one, so the parser replaces its contents
    // rather than appending.
    VZDeviceArray devices(3);
    // Starts at 7 to show that an index with no version sets the flag to 1.
    int versionOk = 7;
    ASSERT_EQ(1, ParseVZJsonText(json.data(), json.size(), devices, versionOk));
    EXPECT_EQ(1, versionOk);
    ASSERT_EQ(1u, devices.size());
    EXPECT_EQ(L"d-b", devices[0].DeviceGuid);
    EXPECT_EQ(L"PLC_1", devices[0].ControllerName);
    EXPECT_EQ(L"g-b", devices[0].ActiveApplication);
    EXPECT_EQ(L"App", devices[0].ApplicationName);
    EXPECT_EQ(L"app.xml", devices[0].SymbolFileName);
}

TEST(VZIndexTest, ResultsDeviceCountsAndVersion) {
    const std::string good = Controller("A", "g-a", "a.xml");
    const std::string noConfig = "{\"Name\":\"N\",\"ActiveApplication\":\"g\",\"Applications\":"
                                 "[{\"ObjectGuid\":\"g\",\"Name\":\"n\",\"DeviceGuid\":\"d\"}]}";
    // The cases show that "1.0.2" and "1.0.3" are accepted, while "2.0" and "1.0" are not. A
    // non-string version counts as accepted. "Controllers missing" still clears the flag, so the
    // version is read before Controllers. Text that is not JSON leaves both the devices and the
    // flag untouched.
    struct Case {
        const char* what;
        std::string json;
        int result;
        size_t devices;
        int versionOk; // -1: left as it was
    } cases[] = {
        {"no version", Index(good, ""), 1, 1, 1},
        {"version 1.0.3", Index(good, "\"1.0.3\""), 1, 1, 1},
        {"version 2.0", Index(good, "\"2.0\""), 1, 1, 0},
        {"version 1.0 without its dot", Index(good, "\"1.0\""), 1, 1, 0},
        {"version not a string", Index(good, "1.0"), 1, 1, 1},
        {"no controllers", Index("", ""), 1, 0, 1},
        {"second controller kept when the first has no symbol configuration",
         Index(noConfig + "," + good), 1, 1, 1},
        {"FileName not a string",
         Index("{\"Name\":\"N\",\"ActiveApplication\":\"g\",\"Applications\":[{\"ObjectGuid\":"
               "\"g\",\"Name\":\"n\",\"DeviceGuid\":\"d\",\"SymbolConfiguration\":{\"FileName\":"
               "3}}]}"),
         1, 0, 1},
        {"no matching application",
         Index("{\"Name\":\"N\",\"ActiveApplication\":\"zz\",\"Applications\":[{\"ObjectGuid\":"
               "\"g\"}]}," +
               good),
         1, 1, 1},
        {"applications after the active one are not examined",
         Index("{\"Name\":\"N\",\"ActiveApplication\":\"g\",\"Applications\":[{\"ObjectGuid\":"
               "\"g\",\"Name\":\"n\",\"DeviceGuid\":\"d\",\"SymbolConfiguration\":{\"FileName\":"
               "\"f\"}},{}]}"),
         1, 1, 1},
        {"devices found before a failure stay",
         Index(good + ",{\"Name\":\"B\",\"ActiveApplication\":\"g\",\"Applications\":[{}]}"), 0, 1,
         1},
        {"application without ObjectGuid",
         Index("{\"Name\":\"N\",\"ActiveApplication\":\"g\",\"Applications\":[{\"Name\":\"x\"}]}"),
         0, 0, 1},
        {"missing DeviceGuid",
         Index("{\"Name\":\"N\",\"ActiveApplication\":\"g\",\"Applications\":[{\"ObjectGuid\":"
               "\"g\",\"Name\":\"n\",\"SymbolConfiguration\":{\"FileName\":\"f\"}}]}"),
         0, 0, 1},
        {"missing application Name",
         Index("{\"Name\":\"N\",\"ActiveApplication\":\"g\",\"Applications\":[{\"ObjectGuid\":"
               "\"g\",\"DeviceGuid\":\"d\"}]}"),
         0, 0, 1},
        {"controller Name not a string",
         Index("{\"Name\":1,\"ActiveApplication\":\"g\",\"Applications\":[]}"), 0, 0, 1},
        {"ActiveApplication missing", Index("{\"Name\":\"N\",\"Applications\":[]}"), 0, 0, 1},
        {"Applications not an array",
         Index("{\"Name\":\"N\",\"ActiveApplication\":\"g\",\"Applications\":{}}"), 0, 0, 1},
        {"controller not an object", Index("17"), 0, 0, 1},
        {"Controllers missing", "{\"TagSharingFileVersion\":\"2.0\"}", 0, 0, 0},
        {"Controllers not an array", "{\"Controllers\":{}}", 0, 0, 1},
        {"top level an array", "[1,2]", 0, 0, 1},
        {"not JSON", "{\"Controllers\":[", 0, 9, -1},
        {"empty text", "", 0, 9, -1},
    };
    // Each case starts from nine devices, so an expected count of 9 means the parser returned
    // before touching the array.
    for (const Case& c : cases) {
        VZDeviceArray devices(9);
        int versionOk = -1;
        EXPECT_EQ(c.result, ParseVZJsonText(c.json.data(), c.json.size(), devices, versionOk))
            << c.what;
        EXPECT_EQ(c.devices, devices.size()) << c.what;
        EXPECT_EQ(c.versionOk, versionOk) << c.what;
    }
}

// Index names become paths in the temporary folder: those that would leave it make the
// device unusable, and only that device.
TEST(VZIndexTest, NamesThatWouldLeaveTheFolderDropTheDevice) {
    struct Case {
        std::string guid, file;
        bool usable;
    } cases[] = {
        {"g", "sub/ok.xml", true},
        {"g", "sub\\\\ok.xml", true},
        {"g", "./ok.xml", true},
        {"..", "ok.xml", false},
        {"g/../..", "ok.xml", false},
        {"/etc", "passwd", false},
        {"g", "../../etc/passwd", false},
        {"g", "/etc/passwd", false},
        {"g", "a\\\\..\\\\..\\\\x", false},
        {"g", "ok.xml\\u0000../x", false},
        {"g", "", false},
        {"", "ok.xml", false},
    };
    for (const Case& c : cases) {
        std::string json = Index(Controller("Bad", c.guid, c.file) + "," +
                                 Controller("Good", "g-good", "good.xml"));
        VZDeviceArray devices;
        int versionOk;
        ASSERT_EQ(1, ParseVZJsonText(json.data(), json.size(), devices, versionOk)) << json;
        // An unsafe first controller drops only itself, so the good controller is always the last
        // device.
        ASSERT_EQ(c.usable ? 2u : 1u, devices.size()) << json;
        EXPECT_EQ(L"Good", devices.back().ControllerName);
    }
}

TEST(VZIndexTest, SymbolFilePathJoinsBelowTheFolder) {
    VZ_DEVICE d;
    d.ActiveApplication = L"g-1";
    d.SymbolFileName = L"sub\\a.xml";
    // Backslashes become slashes, giving folder/ActiveApplication/SymbolFileName. An empty folder,
    // or a name that climbs out of it, yields an empty path.
    EXPECT_EQ(L"/t/VZ_1/g-1/sub/a.xml", VZSymbolFilePath(L"/t/VZ_1/", d));
    EXPECT_EQ(L"", VZSymbolFilePath(L"", d));
    d.SymbolFileName = L"../a.xml";
    EXPECT_EQ(L"", VZSymbolFilePath(L"/t/VZ_1", d));
}

TEST(VZIndexTest, ReadsTheFileAndFailsWithoutOne) {
    ScratchDir dir;
    std::string json = Index(Controller("A", "g", "a.xml"), "\"2.0\"");
    std::ofstream(dir / "Project.json") << json;
    VZDeviceArray devices;
    int versionOk = 1;
    EXPECT_EQ(1, ParseVZJsonFile(Wide(dir / "Project.json"), devices, versionOk));
    EXPECT_EQ(1u, devices.size());
    EXPECT_EQ(0, versionOk);
    EXPECT_EQ(0, ParseVZJsonFile(Wide(dir / "missing.json"), devices, versionOk));
    // A folder passed as the file fails the same way as a missing file.
    EXPECT_EQ(0, ParseVZJsonFile(Wide(dir.Path()), devices, versionOk)); // a folder
}

// ---- Names and the temporary folder ---------------------------------------------------

TEST(VZNamesTest, TemporaryFolderNameIsHexTimeParts) {
    // Each part is written in hex without padding: 2024 gives 7e8, 3 gives 3, 5 gives 5, 14 gives
    // e, 7 gives 7, 9 gives 9 and 250 gives fa, which together make 7e835e79fa.
    EXPECT_EQ(L"VZ_7e835e79fa", VZTempFolderName(2024, 3, 5, 14, 7, 9, 250));
    EXPECT_EQ(L"VZ_7e8110000", VZTempFolderName(2024, 1, 1, 0, 0, 0, 0));
}

TEST(VZNamesTest, ArchiveSitsBesideTheProjectFile) {
    // Only a trailing ".project" is replaced, in any letter case. A name without it gets ".tgs"
    // added, and a dot in a folder name such as /p.d is left alone.
    EXPECT_EQ(L"/p/line.tgs", VZArchivePath(L"/p/line.project"));
    EXPECT_EQ(L"/p/line.v2.tgs", VZArchivePath(L"/p/line.v2.project"));
    EXPECT_EQ(L"/p.d/line.tgs", VZArchivePath(L"/p.d/line"));
    EXPECT_EQ(L"line.tgs", VZArchivePath(L"line.PROJECT"));
}

TEST_F(VZProjectImportTest, ImportsInTheSameMillisecondGetTheirOwnFolders) {
    // Five folders made back to back, probably within the same millisecond, must each be distinct,
    // lie under TMPDIR and have mode 0700.
    wchar_t paths[5][VZPathRoom];
    for (auto& p : paths)
        ASSERT_EQ(1, CreateVZTempFolder(p, VZPathRoom));
    for (int i = 0; i < 5; ++i) {
        std::wstring path = paths[i];
        EXPECT_EQ(0u, path.find(Wide(tmp) + L"/VZ_"));
        struct stat st;
        ASSERT_EQ(0, stat(std::string(path.begin(), path.end()).c_str(), &st));
        EXPECT_EQ(0700u, st.st_mode & 07777);
        for (int j = 0; j < i; ++j)
            EXPECT_NE(path, std::wstring(paths[j]));
    }
    for (auto& p : paths)
        RemoveVZTempFolder(p);
}

TEST_F(VZProjectImportTest, TemporaryFolderThatDoesNotFitFails) {
    // Eight wide characters cannot hold TMPDIR plus a folder name, so creation fails and the
    // buffer is emptied rather than left holding "x".
    wchar_t small[8] = L"x";
    EXPECT_EQ(0, CreateVZTempFolder(small, 8));
    EXPECT_EQ(L'\0', small[0]);
}

TEST_F(VZProjectImportTest, RemovingTouchesOnlyTemporaryFolders) {
    // Only a folder whose own name starts with VZ_ is removed. Null, an empty path and the parent
    // of a VZ_ folder are all left alone, while a trailing slash still matches.
    fs::create_directories(scratch / "keep/VZ_inner");
    RemoveVZTempFolder(Wide(scratch / "keep").c_str());
    RemoveVZTempFolder(nullptr);
    RemoveVZTempFolder(L"");
    EXPECT_TRUE(fs::exists(scratch / "keep"));
    RemoveVZTempFolder(Wide(scratch / "keep/VZ_inner/").c_str());
    EXPECT_FALSE(fs::exists(scratch / "keep/VZ_inner"));
}

// ---- The import ---------------------------------------------------------------------

TEST_F(VZProjectImportTest, ImportLoadsTheChosenDeviceAndSetsFingerprints) {
    std::wstring project = Project(GoodProject());
    // Picking 1 selects Capper. The recorded initial value shows that the dialog preselects the
    // first device.
    chooser.pick = 1;
    CodesysDocument doc;
    ASSERT_EQ(1, Import(doc, project));

    ASSERT_EQ(2u, chooser.seen.size());
    EXPECT_EQ(L"Filler", chooser.seen[0].ControllerName);
    EXPECT_EQ(L"Capper", chooser.seen[1].ControllerName);
    EXPECT_EQ(0, chooser.initial);
    EXPECT_TRUE(Has(doc, L"App.GVL.capperCount"));
    EXPECT_FALSE(Has(doc, L"App.GVL.fillerCount"));
    EXPECT_EQ(project, doc.m_ProjectFile);
    EXPECT_EQ(L"dev-Capper", doc.m_DeviceGuid);
    EXPECT_EQ(L"Capper", doc.m_DeviceName);
    std::string xml = SymbolXml("capperCount");
    // The CRC is taken over the chosen symbol file's bytes, not over the archive.
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(xml.data()), uInt(xml.size())),
              doc.m_ArchiveCrc);
    struct stat st;
    ASSERT_EQ(0, stat((scratch / "line.tgs").c_str(), &st));
    // The archive's modification time counted in 100-nanosecond ticks from 1601: seconds times
    // 10^7, plus nanoseconds divided by 100, plus the fixed offset between 1601 and the Unix
    // epoch.
    EXPECT_EQ(FileTime64(st.st_mtim.tv_sec) * 10000000u + FileTime64(st.st_mtim.tv_nsec) / 100u +
                  116444736000000000ull,
              doc.m_ArchiveTime);
    EXPECT_TRUE(host.boxes.empty());
    // The whole import runs under a single busy text, and a successful import shows no box.
    EXPECT_EQ(std::vector<std::wstring>{L"text 2"}, busy.texts);
}

TEST_F(VZProjectImportTest, ArchiveMadeBy7ZipImportsItsFirstDeviceByDefault) {
    // With no chooser, the import takes the first device without asking.
    SetDeviceChooser(nullptr); // no dialog: the first device, as the dialog preselects it
    std::wstring project =
        Wide(TAGSYMBOLS_SOURCE_DIR "/samples/bottling_project/BottlingLine.project");
    CodesysDocument doc;
    ASSERT_EQ(1, Import(doc, project));
    EXPECT_EQ(L"PLC_Filler_01", doc.m_DeviceName);
    EXPECT_EQ(L"c2d4e6f8-1a3b-4c5d-8e9f-a0b1c2d3e4f5", doc.m_DeviceGuid);
    EXPECT_TRUE(Has(doc, L"Application.GVL_IO.iStartButton"));

    wchar_t temp[VZPathRoom];
    VZDeviceArray devices;
    // Parsing alone leaves its temporary folder in temp. Loading the second device afterwards uses
    // and removes that folder, as the final check shows.
    ASSERT_EQ(1, doc.ParseVZProjectFile(project, nullptr, temp, devices, 1));
    ASSERT_EQ(2u, devices.size());
    EXPECT_EQ(L"PLC_Capper_02", devices[1].ControllerName);
    EXPECT_EQ(L"CapperApp", devices[1].ApplicationName);
    ASSERT_EQ(1, doc.LoadXMLFromVZProject(project, Wide(garbage), temp, nullptr, devices[1]));
    EXPECT_TRUE(Has(doc, L"CapperApp.GVL_Capper.rTorqueLimit"));
    EXPECT_FALSE(fs::exists(std::wstring(temp)));
}

// Every failure: the text shown, the reason the document keeps, the result, what the
// document keeps.
TEST_F(VZProjectImportTest, FailuresShowTheirTextAndKeepOrEmptyTheDocument) {
    std::vector<ArchiveEntry> good = GoodProject();
    std::vector<ArchiveEntry> badXml = good;
    badXml[1].data = "<Symbolconfiguration><NodeList>";
    std::vector<ArchiveEntry> hostile = good;
    // Puts an entry that climbs out of the unpack folder first, so refusing it must happen before
    // anything is written.
    hostile.insert(hostile.begin(), ArchiveEntry("../escaped.txt", "x"));
    struct Case {
        const char* what;
        std::vector<ArchiveEntry> entries; // empty: no archive
        std::vector<int> texts;
        const char* reason; // a piece of the document's reason
        bool documentEmptied;
    } cases[] = {
        {"no archive", {}, {6}, "no archive ", false},
        {"no index",
         {{"g-1/filler.xml", SymbolXml("x")}},
         {7},
         "holds no index Project.json",
         false},
        {"index not JSON", {{"Project.json", "{"}}, {7}, "is not JSON", false},
        {"no controllers", {{"Project.json", Index("")}}, {7}, "no controller", false},
        {"missing DeviceGuid",
         {{"Project.json",
           Index("{\"Name\":\"N\",\"ActiveApplication\":\"g\",\"Applications\":[{\"ObjectGuid\":"
                 "\"g\",\"Name\":\"n\",\"SymbolConfiguration\":{\"FileName\":\"f\"}}]}")}},
         {7},
         "controller 1 of the index lacks a string \"DeviceGuid\"",
         false},
        {"only device leaves the folder",
         {{"Project.json", Index(Controller("A", "g", "../../evil.xml"))}},
         {7},
         "would lead outside the archive's folder",
         false},
        {"hostile archive", hostile, {7}, "cannot be unpacked: ", false},
        {"symbol file missing", {good[0]}, {4}, "symbol file filler.xml: ", true},
        {"symbol file does not load", badXml, {4}, "symbol file filler.xml: ", true},
    };
    // Each case builds a fresh archive, or none, and a preloaded document. Failures before a
    // symbol file is reached (texts 6 and 7) keep the earlier tag. Symbol-file failures (text 4)
    // leave the document empty. Every failure leaves m_ProjectFile empty and the temporary folder
    // removed.
    for (const Case& c : cases) {
        host.boxes.clear();
        fs::remove(scratch / "line.tgs");
        std::wstring project =
            c.entries.empty() ? Wide(scratch / "line.project") : Project(c.entries);
        CodesysDocument doc;
        Preload(doc);
        EXPECT_EQ(0, Import(doc, project)) << c.what;
        EXPECT_EQ(c.texts, Numbers(host)) << c.what;
        for (const auto& box : host.boxes)
            EXPECT_EQ(unsigned(MB_OK | MB_ICONEXCLAMATION), box.style) << c.what;
        // The document's reason need only contain the expected piece, not equal it.
        EXPECT_NE(doc.GetLoadError().find(c.reason), std::string::npos)
            << c.what << ": " << doc.GetLoadError();
        EXPECT_EQ(c.documentEmptied, !Has(doc, L"App.GVL.before")) << c.what;
        EXPECT_TRUE(doc.m_ProjectFile.empty()) << c.what;
        EXPECT_FALSE(fs::exists(scratch / "escaped.txt")) << c.what;
        EXPECT_TRUE(fs::is_empty(tmp)) << c.what;
    }
}

TEST_F(VZProjectImportTest, VersionQuestionYesGoesOnNoStops) {
    std::wstring project = Project(GoodProject("\"2.0\""));
    struct {
        int answer, result;
    } cases[] = {{IDYES, 1}, {IDNO, 0}, {0, 0}}; // 0: the host could not ask
    for (const auto& c : cases) {
        host.boxes.clear();
        host.defaultAnswer = c.answer;
        CodesysDocument doc;
        EXPECT_EQ(c.result, Import(doc, project));
        ASSERT_EQ(1u, host.boxes.size());
        // The version question appears once, as text 9 with Yes/No buttons, whatever the answer.
        EXPECT_EQ(std::vector<int>{9}, Numbers(host));
        EXPECT_EQ(unsigned(MB_YESNO | MB_ICONQUESTION), host.boxes[0].style);
        EXPECT_EQ(c.result == 1, Has(doc, L"App.GVL.fillerCount"));
        EXPECT_EQ(c.result == 1, doc.GetLoadError().empty()) << doc.GetLoadError();
        if (c.result != 1) {
            EXPECT_NE(doc.GetLoadError().find("declined"), std::string::npos);
        }
    }
}

TEST_F(VZProjectImportTest, WithoutShowErrorsOnlyTheVersionQuestionIsShown) {
    CodesysDocument doc;
    wchar_t temp[VZPathRoom] = L"stale";
    VZDeviceArray devices;
    // A missing archive fails before any folder is made, so temp is emptied.
    EXPECT_EQ(0, doc.ParseVZProjectFile(Wide(scratch / "none.project"), nullptr, temp, devices, 0));
    EXPECT_EQ(L'\0', temp[0]); // no folder was made
    EXPECT_EQ(0,
              doc.ParseVZProjectFile(Project({{"Project.json", "{"}}), nullptr, temp, devices, 0));
    // With showErrors 0, neither failure shows a box. The removal covers a folder the second call
    // may have made.
    EXPECT_TRUE(host.boxes.empty());
    RemoveVZTempFolder(temp);

    host.defaultAnswer = IDNO;
    EXPECT_EQ(0,
              doc.ParseVZProjectFile(Project(GoodProject("\"2.0\"")), nullptr, temp, devices, 0));
    EXPECT_EQ(std::vector<int>{9}, Numbers(host));
    // A declined version question makes the parse return 0 but keeps the temporary folder.
    EXPECT_TRUE(fs::exists(std::wstring(temp))); // the caller removes it
    RemoveVZTempFolder(temp);
}

TEST_F(VZProjectImportTest, CancelledOrImpossibleChoiceLoadsNothing) {
    std::wstring project = Project(GoodProject());
    struct {
        int confirm, pick;
    } cases[] = {{0, 0}, {1, 2}, {1, -1}};
    for (const auto& c : cases) {
        chooser.confirm = c.confirm;
        chooser.pick = c.pick;
        CodesysDocument doc;
        Preload(doc);
        EXPECT_EQ(0, Import(doc, project));
        EXPECT_TRUE(Has(doc, L"App.GVL.before"));
        EXPECT_TRUE(host.boxes.empty());
        EXPECT_EQ(doc.GetLoadError(), ""); // a choice, not a failure
    }
}

TEST_F(VZProjectImportTest, DeviceHandedInThatLeavesTheFolderIsNotLoaded) {
    fs::create_directory(scratch / "secret");
    std::ofstream(scratch / "secret/s.xml") << SymbolXml("secret");
    CodesysDocument doc;
    wchar_t temp[VZPathRoom];
    VZDeviceArray devices;
    ASSERT_EQ(1, doc.ParseVZProjectFile(Project(GoodProject()), nullptr, temp, devices, 1));
    // The device is changed after parsing so its folder climbs two levels out of temp into
    // scratch/secret. The load must refuse it with text 4.
    VZ_DEVICE device = devices[0];
    device.ActiveApplication = L"../../secret";
    device.SymbolFileName = L"s.xml";
    EXPECT_EQ(0, doc.LoadXMLFromVZProject(Wide(scratch / "line.project"), Wide(garbage), temp,
                                          nullptr, device));
    EXPECT_EQ(std::vector<int>{4}, Numbers(host));
    EXPECT_FALSE(Has(doc, L"App.GVL.secret"));
}

TEST_F(VZProjectImportTest, ArchivePastTheSizeLimitIsAMissingIndex) {
    // A 100-byte total limit stops the unpack, and the import reports this as a missing index
    // (text 7). The limit is set back to 0 before the check so a failed expectation cannot carry
    // it into later tests.
    ArchiveUnpacker::SetMaxTotalBytes(100);
    CodesysDocument doc;
    EXPECT_EQ(0, Import(doc, Project(GoodProject())));
    ArchiveUnpacker::SetMaxTotalBytes(0);
    EXPECT_EQ(std::vector<int>{7}, Numbers(host));
}

// Controllers that cannot be used are what the import left out; the document keeps them
// with the loader's own report, and a copy of the document has them too.
TEST_F(VZProjectImportTest, UnusableControllersAreInTheDocumentsReport) {
    std::vector<ArchiveEntry> entries = GoodProject();
    // Only Filler is usable. Escaper's file climbs out of the folder, Idle has no application
    // matching g-9, and Bare has no symbol configuration. They are reported in index order with
    // the reason ids below.
    entries[0].data = Index(
        Controller("Filler", "g-1", "filler.xml") + "," + Controller("Escaper", "g-3", "../x.xml") +
        "," + "{\"Name\":\"Idle\",\"ActiveApplication\":\"g-9\",\"Applications\":[]}," +
        "{\"Name\":\"Bare\",\"ActiveApplication\":\"g-4\",\"Applications\":[" +
        "{\"ObjectGuid\":\"g-4\",\"Name\":\"a\",\"DeviceGuid\":\"d\"}]}");
    CodesysDocument doc;
    ASSERT_EQ(1, Import(doc, Project(entries)));
    EXPECT_EQ(1u, chooser.seen.size());
    EXPECT_TRUE(doc.GetLoadError().empty());
    const LoadReport& report = doc.GetLoadReport();
    EXPECT_EQ(3u, report.Count(LoadItemKind::ArchiveEntry));
    ASSERT_EQ(3u, report.Entries().size());
    const char* expected[][2] = {{"vz-unsafe-name", "Escaper"},
                                 {"vz-no-active-application", "Idle"},
                                 {"vz-no-symbol-file", "Bare"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(expected[i][0], report.Entries()[i].reason->id);
        ASSERT_EQ(1u, report.Entries()[i].examples.size());
        EXPECT_EQ(expected[i][1], report.Entries()[i].examples[0].name);
    }
    // The copy constructor carries the report along.
    CodesysDocument copy(doc);
    EXPECT_EQ(3u, copy.GetLoadReport().Total());
    // A plain file load afterwards reports only what that load left out.
    Preload(doc);
    EXPECT_EQ(0u, doc.GetLoadReport().Count(LoadItemKind::ArchiveEntry));
    doc.Clear();
    EXPECT_TRUE(doc.GetLoadReport().Empty());
}

TEST_F(VZProjectImportTest, AFailedFileLoadKeepsTheLoadersReasonWithItsPlace) {
    // The elements are never closed, so the load fails with a row above 0.
    std::ofstream(scratch / "broken.xml") << "<Symbolconfiguration>\n  <NodeList>\n";
    CodesysDocument doc;
    EXPECT_EQ(0, doc.LoadFile(Wide(scratch / "broken.xml"), Wide(garbage), 0));
    EXPECT_FALSE(doc.GetLoadError().empty());
    EXPECT_GT(doc.GetLoadErrorRow(), 0) << doc.GetLoadError();
    // An empty working folder gives its own reason, which replaces the parse error.
    EXPECT_EQ(0, doc.LoadFile(Wide(scratch / "broken.xml"), L"", 0));
    EXPECT_NE(doc.GetLoadError().find("working folder"), std::string::npos);
    // A successful load clears both the reason and its row.
    Preload(doc);
    EXPECT_TRUE(doc.GetLoadError().empty());
    EXPECT_EQ(0, doc.GetLoadErrorRow());
}

} // namespace
