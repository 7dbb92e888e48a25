#pragma once

#include "FileSystem.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// A private folder for the files a fuzz target's loads write (in memory under /dev/shm
// when there is one), removed with everything in it when the process ends. Files the
// loads create in it get the same names on every run, so a fixed-seed run repeats itself.
struct FuzzScratchFolder {
    std::string dir;
    std::wstring dirW;
    explicit FuzzScratchFolder(const char* name) {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/fuzz-" + name + "-XXXXXX";
        if (!mkdtemp(&pattern[0])) std::abort();
        dir = pattern;
        dirW = std::filesystem::path(dir).wstring();
        FileSystem::SetUniqueNameStart(1);
    }
    ~FuzzScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    FuzzScratchFolder(const FuzzScratchFolder&) = delete;
    FuzzScratchFolder& operator=(const FuzzScratchFolder&) = delete;
    // Removes the files the last run left behind.
    void Empty() const {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
            std::filesystem::remove(entry.path(), ec);
    }
};
