/*
 * Checks FileSystem: CRC-32 over memory and files, last write times in 100 ns units since 1601,
 * unique empty temporary files, path joining, and copies and writes that refuse a symbolic link at
 * the target. The fixture gives each test a fresh folder under /tmp and removes it afterwards, and
 * W builds wide paths inside that folder. SetUniqueNameStart is process-wide state, so the
 * ordering test sets it back to 0.
 */
#include "FileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class FileSystemTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array. On
        // failure it returns null and the ASSERT stops the test.
        char pattern[] = "/tmp/tagsymbols-fs-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::wstring W(const std::string& name) const { return (dir / name).wstring(); }
};

// 0xCBF43926 is the standard CRC-32 check value for "123456789". Passing a previous CRC as the
// third argument continues it, so "12345" followed by "6789" gives the same value.
TEST(Crc32, IeeeCheckValueAndChaining) {
    EXPECT_EQ(0xCBF43926u, FileSystem::Crc32("123456789", 9));
    EXPECT_EQ(0u, FileSystem::Crc32("", 0));
    EXPECT_EQ(0xCBF43926u, FileSystem::Crc32("6789", 4, FileSystem::Crc32("12345", 5)));
}

TEST_F(FileSystemTest, FileCrcAndLastWriteTime) {
    // The bytes follow the pattern i*7+3 taken modulo 256, and the file CRC must equal the
    // in-memory CRC of the same bytes.
    std::string data(600000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + 3);
    ASSERT_TRUE(FileSystem::WriteFile(W("a.bin"), data.data(), data.size()));
    std::uint32_t crc = 0;
    ASSERT_TRUE(FileSystem::FileCrc32(W("a.bin"), &crc));
    EXPECT_EQ(FileSystem::Crc32(data.data(), data.size()), crc);
    EXPECT_FALSE(FileSystem::FileCrc32(W("missing"), &crc));
    EXPECT_FALSE(FileSystem::FileCrc32(dir.wstring(), &crc)); // a folder is not read

    // 2024-01-01 00:00:00.1234567 UTC in 100 ns units since 1601.
    struct timespec times[2] = {{1704067200, 123456700}, {1704067200, 123456700}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, (dir / "a.bin").c_str(), times, 0));
    std::uint64_t t = 0;
    ASSERT_TRUE(FileSystem::LastWriteTime(W("a.bin"), &t));
    // 1704067200 s plus the 11644473600 s from 1601 to 1970 gives 13348540800 s. That is
    // 133485408000000000 units, and adding 1234567 units for the 123456700 ns gives the expected
    // value.
    EXPECT_EQ(133485408001234567ULL, t);
    // A failed call leaves the output as it was.
    t = 5;
    EXPECT_FALSE(FileSystem::LastWriteTime(W("missing"), &t));
    EXPECT_EQ(5u, t);
}

// Each of the 50 names must be new and sit in the folder. The name is the first three characters
// of the prefix, four uppercase hex digits and ".tmp", and the file is a regular, empty, mode 0600
// file.
TEST_F(FileSystemTest, UniqueFilesAreNewPrivateAndNamedByThePrefix) {
    std::set<std::wstring> seen;
    for (int i = 0; i < 50; ++i) {
        std::wstring path = FileSystem::CreateUniqueFile(dir.wstring(), L"Codesys");
        ASSERT_FALSE(path.empty());
        EXPECT_TRUE(seen.insert(path).second);
        fs::path p(path);
        EXPECT_EQ(dir, p.parent_path());
        EXPECT_TRUE(std::regex_match(p.filename().string(), std::regex("Cod[0-9A-F]{4}\\.tmp")));
        struct stat st;
        // lstat reports a symbolic link as itself, so a link at the path would fail the
        // regular-file check.
        ASSERT_EQ(0, lstat(p.c_str(), &st));
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(0u, size_t(st.st_size));
        EXPECT_EQ(0600u, st.st_mode & 0777u);
    }
    EXPECT_TRUE(FileSystem::CreateUniqueFile(L"", L"Codesys").empty());
    EXPECT_TRUE(FileSystem::CreateUniqueFile(W("missing"), L"Codesys").empty());
    EXPECT_EQ(L"/a/x", FileSystem::Join(L"/a/", L"x"));
    EXPECT_EQ(L"/a/x", FileSystem::Join(L"/a", L"x"));
}

// A fixed start gives the same names on every run (fuzzing); taken names are skipped and
// the count wraps past FFFF without ever using 0000.
TEST_F(FileSystemTest, FixedStartNamesFilesInOrder) {
    // Starting at FFFE, the first name is CodFFFE. CodFFFF already exists and is skipped, and the
    // count wraps to 0001.
    FileSystem::SetUniqueNameStart(0xFFFE);
    ASSERT_TRUE(FileSystem::WriteFile(W("CodFFFF.tmp"), "x", 1));
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i)
        names.push_back(
            fs::path(FileSystem::CreateUniqueFile(dir.wstring(), L"Codesys")).filename().string());
    FileSystem::SetUniqueNameStart(0);
    EXPECT_EQ((std::vector<std::string>{"CodFFFE.tmp", "Cod0001.tmp", "Cod0002.tmp"}), names);
}

TEST_F(FileSystemTest, CopiesDoNotFollowALinkAtTheTarget) {
    ASSERT_TRUE(FileSystem::WriteFile(W("src"), "abc", 3));
    ASSERT_TRUE(FileSystem::WriteFile(W("victim"), "keep", 4));
    fs::create_symlink(dir / "victim", dir / "link");
    // Both the copy and the write onto the link must fail, and the file the link points to keeps
    // "keep".
    EXPECT_FALSE(FileSystem::CopyFile(W("src"), W("link")));
    EXPECT_FALSE(FileSystem::WriteFile(W("link"), "x", 1));
    std::string content;
    ASSERT_TRUE(FileSystem::ReadFile(W("victim"), &content, 100));
    EXPECT_EQ("keep", content);
    ASSERT_TRUE(FileSystem::CopyFile(W("src"), W("copy")));
    ASSERT_TRUE(FileSystem::ReadFile(W("copy"), &content, 100));
    EXPECT_EQ("abc", content);
    // A copy from a missing source must not leave an empty target behind.
    EXPECT_FALSE(FileSystem::CopyFile(W("missing"), W("copy2")));
    EXPECT_FALSE(FileSystem::Exists(W("copy2")));
    // "keep" is 4 bytes, so a limit of 3 makes the read fail.
    EXPECT_FALSE(FileSystem::ReadFile(W("victim"), &content, 3)); // over the limit
    EXPECT_TRUE(FileSystem::RemoveFile(W("copy")));
    EXPECT_FALSE(FileSystem::RemoveFile(W("copy")));
}

} // namespace
