// The default companion-tool interface: version texts, the process lookup under a proc
// file system, starting without a shell, and the host's copy-data channel.
#include "KezDesignerTool.h"
#include "ArchiveBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using testsupport::ScratchDir;

namespace {

TEST(KezDesignerToolTest, ParseVersion) {
    struct Case {
        const char* text;
        int ok;
        unsigned ms, ls;
    } cases[] = {
        {"1.3.0.169", 1, 0x00010003, 0x000000A9},
        {"65536.2.70000.4", 1, 0x00000002, 0x11700004}, // parts keep their low 16 bits
        {"1..0.1", 1, 0x00010000, 0x00000001},          // an empty part counts as 0
        {"1.3.0", 0, 0, 0},
        {"1.3.0.169.2", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        unsigned ms = 0, ls = 0;
        EXPECT_EQ(c.ok, KezDesignerTool::ParseVersion(c.text, ms, ls)) << c.text;
        // The words are compared only for accepted texts; for rejected ones the test makes no
        // claim about ms and ls.
        if (c.ok) {
            EXPECT_EQ(c.ms, ms) << c.text;
            EXPECT_EQ(c.ls, ls) << c.text;
        }
    }
}

TEST(KezDesignerToolTest, InstalledOnlyWhenConfigured) {
    KezDesignerTool tool;
    // With an empty installed path, GetInstalledPath returns 0 and leaves its argument as it was,
    // which the "untouched" value shows.
    tool.SetInstalledPath(L"");
    std::wstring path = L"untouched";
    EXPECT_EQ(0, tool.GetInstalledPath(path));
    EXPECT_EQ(L"untouched", path);
    tool.SetInstalledPath(L"/opt/kez/KEZDesigner.exe");
    tool.SetVersionText("1.3.0.170");
    ASSERT_EQ(1, tool.GetInstalledPath(path));
    unsigned ms = 0, ls = 0;
    EXPECT_EQ(1, tool.GetFileVersion(path, ms, ls));
    EXPECT_EQ(0x000000AAu, ls);
    tool.SetVersionText("garbage");
    EXPECT_EQ(0, tool.GetFileVersion(path, ms, ls));
}

TEST(KezDesignerToolTest, FindsTheProcessByExecutableName) {
    ScratchDir proc;
    // Each fake process is a numbered folder with a cmdline file whose arguments are separated by
    // NUL bytes. The explicit lengths passed to std::string keep those embedded NULs.
    auto process = [&](const std::string& pid, const std::string& cmdline) {
        std::filesystem::create_directories(proc / pid);
        std::ofstream(proc / (pid + "/cmdline"), std::ios::binary) << cmdline;
    };
    // None of these three may match: the name appears only as a later argument of a shell, as the
    // start of a longer file name, or under a folder that is not a number.
    process("12", std::string("/usr/bin/bash\0-c\0KEZDesigner.exe", 33));
    process("40", std::string("/opt/kez/KEZDesigner.exe.bak\0", 29));
    process("self", std::string("KEZDesigner.exe\0", 16)); // not a process number
    EXPECT_EQ(0, KezDesignerTool::FindProcess("KEZDesigner.exe", proc.Path()));
    // The first argument matches even with backslash separators and further arguments after it, so
    // pid 57 is found.
    process("57", std::string("Z:\\Program Files\\KEZ\\KEZDesigner.exe\0/x\0", 40));
    EXPECT_EQ(57, KezDesignerTool::FindProcess("KEZDesigner.exe", proc.Path()));
    EXPECT_EQ(0, KezDesignerTool::FindProcess("KEZDesigner.exe", proc / "none"));
}

TEST(KezDesignerToolTest, StartsWithoutAShell) {
    ScratchDir dir;
    KezDesignerTool tool;
    EXPECT_EQ(0, tool.Start(L""));
    EXPECT_EQ(0, tool.Start(L"/nonexistent/KEZDesigner.exe"));
    // A path with shell syntax is one program name, never a command line.
    std::string marker = dir / "ran";
    // The file name carries a semicolon and a shell command. Start returns 0 because no such
    // program exists, and the marker check below shows that no shell ran the touch.
    std::string odd = dir / "a; touch ran";
    EXPECT_EQ(0, tool.Start(std::filesystem::path(odd).wstring()));
    // A real program starts in its own folder.
    std::string script = dir / "KEZDesigner.exe";
    // The script touches a relative path. started-here appearing in dir shows that Start ran it
    // with the script's own folder as the current directory.
    std::ofstream(script) << "#!/bin/sh\ntouch started-here\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ASSERT_EQ(1, tool.Start(std::filesystem::path(script).wstring()));
    // The child runs on its own, so the test polls up to 200 times at 10 ms, two seconds in all.
    for (int i = 0; i < 200 && !std::filesystem::exists(dir / "started-here"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(dir / "started-here"));
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(KezDesignerToolTest, CopyDataGoesToTheHostChannel) {
    KezDesignerTool tool;
    int window = 0, value = 42;
    EXPECT_EQ(0, tool.SendCopyData(&window, 7, &value, sizeof value)); // no channel
    std::vector<unsigned long> codes;
    // The channel receives the window, code, data pointer and size, and its return value becomes
    // SendCopyData's result.
    tool.SetCopyDataChannel([&](void* w, unsigned long code, const void* data, std::size_t size) {
        EXPECT_EQ(&window, w);
        EXPECT_EQ(sizeof(int), size);
        EXPECT_EQ(42, *static_cast<const int*>(data));
        codes.push_back(code);
        return 1;
    });
    EXPECT_EQ(1, tool.SendCopyData(&window, 7, &value, sizeof value));
    // A null window returns 0 without reaching the channel, so codes holds only the single 7 from
    // the call before.
    EXPECT_EQ(0, tool.SendCopyData(nullptr, 7, &value, sizeof value)); // no window
    EXPECT_EQ(std::vector<unsigned long>{7}, codes);
}

} // namespace
