#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Files as the documents and imports use them: wide paths (converted to UTF-8 for the
// system calls), CRC-32 fingerprints, last-write times in the Windows unit, exclusively
// created unique names and whole-file copies. Failures are false or an empty result;
// nothing throws.
class FileSystem {
public:
    // 100 ns intervals between 1601-01-01 and 1970-01-01.
    static const std::uint64_t EpochDelta = 116444736000000000ULL;

    // UTF-8 form of a wide path; false when it does not convert.
    static bool NativePath(const std::wstring& path, std::string* out);
    // dir and name joined by one '/' (dir empty: name).
    static std::wstring Join(const std::wstring& dir, const std::wstring& name);

    // CRC-32 of IEEE 802.3 (reflected 0xEDB88320, register and result inverted); crc is
    // the value of the bytes before (0 to start).
    static std::uint32_t Crc32(const void* data, std::size_t len, std::uint32_t crc = 0);
    // CRC-32 of the whole content of a regular file; false when it cannot be read.
    static bool FileCrc32(const std::wstring& path, std::uint32_t* crc);
    // Last-write time of the file (100 ns units since 1601-01-01 UTC); false when it
    // cannot be opened.
    static bool LastWriteTime(const std::wstring& path, std::uint64_t* time);

    // Creates a new empty file "<first three characters of prefix><4 hex digits>.tmp" in
    // dir exclusively (never an existing name or a link), mode 0600; its path, or empty
    // when dir is empty or no name can be created.
    static std::wstring CreateUniqueFile(const std::wstring& dir, const std::wstring& prefix);
    // Makes CreateUniqueFile count from start (1 to 65,535) instead of an unpredictable
    // number, so that a fixed-seed fuzz run names its files the same way every time; 0
    // restores the unpredictable start.
    static void SetUniqueNameStart(unsigned start);
    // Copies the regular file source over target (created when missing; a link at target
    // is not followed). False when either cannot be opened or a write fails.
    static bool CopyFile(const std::wstring& source, const std::wstring& target);
    // The whole content of a regular file into out; false when it cannot be read or is
    // larger than limit bytes.
    static bool ReadFile(const std::wstring& path, std::string* out, std::size_t limit);
    // Writes len bytes to path (created or truncated, links not followed).
    static bool WriteFile(const std::wstring& path, const void* data, std::size_t len);
    // True for an existing file system entry of any kind.
    static bool Exists(const std::wstring& path);
    // True for an existing regular file.
    static bool IsRegularFile(const std::wstring& path);
    // Removes a file; false when it does not exist or cannot be removed.
    static bool RemoveFile(const std::wstring& path);
};
