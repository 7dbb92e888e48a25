/*
 * Checks ReplacingFile. Text written through File() reaches the target path only on Commit, and
 * until then the target keeps its old content. Dropping the object without Commit, or a failed
 * Commit, leaves the target as it was with no temporary file beside it. The fixture counts folder
 * entries to catch such leftovers. The order is Open, then writing to File(), then Commit, after
 * which File() is null and a second Commit fails.
 */
#include "ReplacingFile.h"

#include "ArchiveBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class ReplacingFileTest : public ::testing::Test {
protected:
    testsupport::ScratchDir scratch;
    fs::path dir{scratch.Path()};
    std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    size_t Entries() { return size_t(std::distance(fs::directory_iterator(dir), {})); }
};

TEST_F(ReplacingFileTest, CommitReplacesTheTargetWithTheUsualMode) {
    const fs::path target = dir / "out.csv";
    std::ofstream(target) << "old content that is longer";
    // The old file is made 0600 and the umask is 022. The committed file must come out 0644 rather
    // than keep the old mode.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    const mode_t mask = umask(022);
    ReplacingFile file;
    std::string error;
    ASSERT_TRUE(file.Open(target.string(), error)) << error;
    std::fputs("new", file.File());
    EXPECT_EQ(Read(target), "old content that is longer"); // untouched until committed
    ASSERT_TRUE(file.Commit(error)) << error;
    umask(mask);
    EXPECT_EQ(Read(target), "new");
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(Entries(), 1u); // no temporary file left beside it
    EXPECT_EQ(file.File(), nullptr);
}

TEST_F(ReplacingFileTest, AbandonedOrFailedWritesLeaveTheTargetAsItWas) {
    const fs::path target = dir / "project.tbp";
    std::ofstream(target) << "kept";
    {
        ReplacingFile file;
        std::string error;
        ASSERT_TRUE(file.Open(target.string(), error));
        std::fputs("half", file.File());
    } // gone without Commit
    EXPECT_EQ(Read(target), "kept");
    EXPECT_EQ(Entries(), 1u);

    // A folder under the target's name: the rename fails, the reason comes back.
    const fs::path folder = dir / "folder";
    fs::create_directory(folder);
    std::ofstream(folder / "inside") << "x";
    ReplacingFile file;
    std::string error;
    ASSERT_TRUE(file.Open(folder.string(), error));
    EXPECT_FALSE(file.Commit(error));
    EXPECT_FALSE(error.empty());
    // The two entries are project.tbp and the folder, so the temporary file from the failed Commit
    // is gone as well.
    EXPECT_EQ(Entries(), 2u);
    EXPECT_FALSE(file.Commit(error)); // nothing left to commit
}

TEST_F(ReplacingFileTest, OpenFailsWithTheReasonInAMissingFolder) {
    ReplacingFile file;
    std::string error;
    EXPECT_FALSE(file.Open((dir / "missing" / "out.xml").string(), error));
    // The error text carries the system's reason for the failure.
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_EQ(file.File(), nullptr);
}

} // namespace
