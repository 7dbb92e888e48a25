/*
 * Builds small 7z archives with Write7z in a scratch folder, unpacks them with ArchiveUnpacker
 * into an empty "out" folder, and checks what appears on disk. Good archives must give the
 * expected files, links and permissions. Refused or damaged ones must return 0 with a reason and
 * leave "out" empty, even after earlier entries were written. The size and entry limits are global
 * settings; each test that changes them relies on TearDown setting them back to 0, which restores
 * the defaults.
 */
#include "ArchiveUnpacker.h"
#include "ArchiveBuilder.h"
#include "DocumentTestUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using doctest::ReadAll;
using testsupport::ArchiveEntry;
using testsupport::ScratchDir;
using testsupport::Write7z;

namespace {

// Every path below root, relative, sorted (links not followed).
std::vector<std::string> Listing(const std::string& root) {
    std::vector<std::string> names;
    // A recursive_directory_iterator does not follow directory links by default, so a link inside
    // the tree cannot pull outside paths into the listing.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it)
        names.push_back(fs::relative(it->path(), root).string());
    std::sort(names.begin(), names.end());
    return names;
}

class ArchiveUnpackerTest : public ::testing::Test {
protected:
    // The folder is created empty before each test, because Unpack refuses a target that is
    // missing or already holds files.
    void SetUp() override { fs::create_directory(out); }
    void TearDown() override {
        // Setting 0 restores the default, so a limit lowered by one test never carries over into
        // the next.
        ArchiveUnpacker::SetMaxTotalBytes(0);
        ArchiveUnpacker::SetMaxEntries(0);
    }
    // Writes entries to an archive and unpacks it into out.
    int Unpack(const std::vector<ArchiveEntry>& entries, std::string* error = nullptr) {
        std::string why;
        // A failed write is reported but does not stop the test; the unpack result is returned
        // either way.
        EXPECT_TRUE(Write7z(archive, entries, &why)) << why;
        return ArchiveUnpacker::Unpack(archive, out, error);
    }

    ScratchDir scratch;
    std::string archive = scratch / "a.tgs";
    std::string out = scratch / "out";
};

TEST_F(ArchiveUnpackerTest, UnpacksFilesFoldersAndWindowsSeparators) {
    ASSERT_EQ(1, Unpack({{"Project.json", "{}"},
                         ArchiveEntry::Dir("app1"),
                         {"app1/sym.xml", "<xml/>"},
                         {"app2\\deep\\sym.xml", "two"},
                         {"./dot/./x", "x"},
                         {"empty.txt", ""}}));
    EXPECT_EQ("{}", ReadAll(out + "/Project.json"));
    EXPECT_EQ("<xml/>", ReadAll(out + "/app1/sym.xml"));
    EXPECT_EQ("two", ReadAll(out + "/app2/deep/sym.xml"));
    EXPECT_EQ("x", ReadAll(out + "/dot/x"));
    // An entry with no content still becomes a regular file.
    EXPECT_TRUE(fs::is_regular_file(out + "/empty.txt"));
    struct stat st;
    ASSERT_EQ(0, stat((out + "/app1/sym.xml").c_str(), &st));
    // The mask keeps only the permission bits: files get 0600 and folders 0700.
    EXPECT_EQ(0600u, st.st_mode & 07777);
    ASSERT_EQ(0, stat((out + "/app2/deep").c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 07777);
}

TEST_F(ArchiveUnpackerTest, LaterEntryOfTheSameNameReplacesTheFile) {
    // The first content is longer, so a replacement that kept stray bytes from it would fail the
    // comparison.
    ASSERT_EQ(1, Unpack({{"a.xml", "first, longer"}, {"a.xml", "second"}}));
    EXPECT_EQ("second", ReadAll(out + "/a.xml"));
}

TEST_F(ArchiveUnpackerTest, RelativeLinkInsideTheFolderIsKept) {
    ASSERT_EQ(1, Unpack({{"app/sym.xml", "s"}, ArchiveEntry::Link("alias", "app/sym.xml")}));
    EXPECT_TRUE(fs::is_symlink(out + "/alias"));
    EXPECT_EQ("s", ReadAll(out + "/alias"));
}

// Each hostile archive starts with a harmless file, so a refusal must also take back
// what was already written.
TEST_F(ArchiveUnpackerTest, HostileEntriesFailTheWholeArchiveAndWriteNothing) {
    const std::vector<ArchiveEntry> hostile[] = {
        {{"../evil", "x"}},
        {{"app/../../evil", "x"}},
        {{"..\\evil", "x"}},
        {{"/tmp/tagsymbols-evil-absolute", "x"}},
        {{"\\evil", "x"}},
        {{"..", "x"}},
        {ArchiveEntry::Link("up", "../..")},
        {ArchiveEntry::Link("abs", "/etc")},
        {ArchiveEntry::Link("sneaky", "app/../..")},
        {ArchiveEntry::Link("through", "."), {"through/../evil", "x"}},
    };
    for (const auto& entries : hostile) {
        // Project.json comes first in every case, so each refusal also shows that a file already
        // written was taken back.
        std::vector<ArchiveEntry> all{{"Project.json", "{}"}};
        all.insert(all.end(), entries.begin(), entries.end());
        std::string why;
        EXPECT_EQ(0, Unpack(all, &why)) << entries[0].name;
        EXPECT_NE(std::string::npos, why.find("refused")) << why;
        EXPECT_TRUE(fs::is_empty(out)) << entries[0].name;
        // out is scratch/out, so "../evil" would land exactly at scratch/evil.
        EXPECT_FALSE(fs::exists(scratch / "evil"));
        EXPECT_FALSE(fs::exists("/tmp/tagsymbols-evil-absolute"));
    }
}

TEST_F(ArchiveUnpackerTest, WritingThroughALinkIsRefused) {
    // "dir" is a harmless link, but a later entry may not use it as a folder.
    EXPECT_EQ(0, Unpack({ArchiveEntry::Link("dir", "."), {"dir/x", "x"}}));
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(ArchiveUnpackerTest, SizeLimitStopsBeforeTheDiskFillsAndLeavesNoPartialFile) {
    // The limit counts the bytes of all files together and lets an exact fit pass: 600 + 400 =
    // 1000 is allowed, while 600 + 401 = 1001 fails.
    ArchiveUnpacker::SetMaxTotalBytes(1000);
    EXPECT_EQ(1, Unpack({{"a", std::string(600, 'a')}, {"b", std::string(400, 'b')}}));
    fs::remove_all(out);
    fs::create_directory(out);
    std::string why;
    EXPECT_EQ(0, Unpack({{"a", std::string(600, 'a')}, {"b", std::string(401, 'b')}}, &why));
    EXPECT_NE(std::string::npos, why.find("size limit"));
    EXPECT_TRUE(fs::is_empty(out));
    ArchiveUnpacker::SetMaxTotalBytes(0);
    EXPECT_EQ(ArchiveUnpacker::DefaultMaxTotalBytes, ArchiveUnpacker::GetMaxTotalBytes());
}

TEST_F(ArchiveUnpackerTest, EntryLimitCountsFoldersAndFiles) {
    // The folder counts as an entry: one folder and two files is three and passes, while one
    // folder and three files is four and is refused.
    ArchiveUnpacker::SetMaxEntries(3);
    EXPECT_EQ(1, Unpack({ArchiveEntry::Dir("d"), {"d/a"}, {"d/b"}}));
    fs::remove_all(out);
    fs::create_directory(out);
    std::string why;
    EXPECT_EQ(0, Unpack({ArchiveEntry::Dir("d"), {"d/a"}, {"d/b"}, {"d/c"}}, &why));
    EXPECT_NE(std::string::npos, why.find("too many"));
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(ArchiveUnpackerTest, DamagedOrMissingArchivesFail) {
    // The content is large, so cutting the archive in half cuts inside the stored data and not
    // only its header.
    ASSERT_TRUE(Write7z(archive, {{"Project.json", std::string(50000, 'j')}}));
    std::string bytes = ReadAll(archive);
    struct Case {
        const char* what;
        std::string content; // empty: no archive file at all
    } cases[] = {
        {"truncated", bytes.substr(0, bytes.size() / 2)},
        {"header cut off", bytes.substr(0, 20)},
        {"not an archive", "{\"Controllers\": []}"},
        {"missing", ""},
    };
    for (const Case& c : cases) {
        fs::remove(archive);
        if (!c.content.empty()) std::ofstream(archive, std::ios::binary) << c.content;
        std::string why;
        EXPECT_EQ(0, ArchiveUnpacker::Unpack(archive, out, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        // The reason given to the caller is also kept as the last error, and the successful unpack
        // below resets it to "".
        EXPECT_EQ(why, ArchiveUnpacker::GetLastError()) << c.what;
        EXPECT_TRUE(fs::is_empty(out)) << c.what;
    }
    ASSERT_TRUE(Write7z(archive, {{"Project.json", "{}"}}));
    EXPECT_EQ(1, ArchiveUnpacker::Unpack(archive, out));
    EXPECT_EQ("", ArchiveUnpacker::GetLastError());
}

// A damaged 7z header that makes libarchive ask malloc for about 2 TB (found by fuzzing):
// the refused allocation ends as a failed unpack that leaves the folder empty. The
// sanitizer build's allocator aborts on such a request instead of returning null; the
// archive fuzz target covers it there with the production behaviour.
TEST_F(ArchiveUnpackerTest, HeaderAskingForTerabytesFailsCleanly) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator aborts where malloc returns null";
#endif
    fs::copy_file(std::string(TAGSYMBOLS_SOURCE_DIR) + "/fuzz/seeds/vzarchive/header-asks-2tb.tgs",
                  archive);
    std::string why;
    EXPECT_EQ(0, ArchiveUnpacker::Unpack(archive, out, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(fs::is_empty(out));
}

// Made by 7-Zip with a password, once for the data only and once with the names too:
// nobody is asked for the password and nothing is written.
TEST_F(ArchiveUnpackerTest, EncryptedArchivesFail) {
    for (const char* name : {"encrypted_data.tgs", "encrypted_names.tgs"}) {
        std::string why;
        EXPECT_EQ(0,
                  ArchiveUnpacker::Unpack(
                      std::string(TAGSYMBOLS_SOURCE_DIR "/tests/document/data/") + name, out, &why))
            << name;
        EXPECT_FALSE(why.empty()) << name;
        EXPECT_TRUE(fs::is_empty(out)) << name;
    }
}

TEST_F(ArchiveUnpackerTest, NamedPipeOrFolderInPlaceOfTheArchiveFailsAtOnce) {
    // A named pipe sits where the archive should be; the unpacker has to see that it is not a
    // regular file before it tries to read, or the call would block.
    ASSERT_EQ(0, mkfifo(archive.c_str(), 0600));
    std::string why;
    EXPECT_EQ(0, ArchiveUnpacker::Unpack(archive, out, &why)); // no writer: must not wait
    EXPECT_NE(std::string::npos, why.find("not a regular file")) << why;
    // A folder given as the archive fails in the same way.
    EXPECT_EQ(0, ArchiveUnpacker::Unpack(scratch.Path(), out, &why));
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(ArchiveUnpackerTest, FolderMustExistAndBeEmptyAndIsLeftAsItWas) {
    ASSERT_TRUE(Write7z(archive, {{"Project.json", "{}"}}));
    // A target that already holds a file is refused; the file stays as it was and nothing is added
    // beside it.
    std::ofstream(out + "/mine.txt") << "keep";
    EXPECT_EQ(0, ArchiveUnpacker::Unpack(archive, out));
    EXPECT_EQ("keep", ReadAll(out + "/mine.txt"));
    EXPECT_EQ(std::vector<std::string>{"mine.txt"}, Listing(out));
    // A missing target is not created.
    EXPECT_EQ(0, ArchiveUnpacker::Unpack(archive, scratch / "missing"));
    EXPECT_FALSE(fs::exists(scratch / "missing"));
}

} // namespace
