#pragma once

#include "TagSymbolsExport.h"

#include <string>

// Unpacks a 7z archive into a folder, in process. Every entry is checked before anything
// is written: names are relative paths below the folder ('\' counts as a separator, as
// in archives made on Windows), without ".." components; symbolic links must point to a
// relative path without ".." (so no chain of them can leave the folder); hard links must
// name an entry below the folder; devices, pipes and sockets are refused. Directories
// are made 0700 and files 0600 whatever the archive says. Components are opened without
// following links, so nothing is written outside the folder.
// An archive that breaks any rule, is damaged or encrypted, holds more than
// GetMaxEntries() entries or expands past GetMaxTotalBytes() bytes fails as a whole, and
// the folder is emptied again: no partly written file stays behind.
// Not thread-safe for the settings; Unpack itself keeps no shared state.
class TAGSYMBOLS_EXPORT ArchiveUnpacker {
public:
    static constexpr unsigned long long DefaultMaxTotalBytes = 1ull << 30; // 1 GiB
    static constexpr unsigned DefaultMaxEntries = 10000;

    // Total bytes all files of one archive may take; 0 restores the default (1 GiB).
    static void SetMaxTotalBytes(unsigned long long bytes);
    static unsigned long long GetMaxTotalBytes();
    // Entries (files, folders, links) one archive may hold; 0 restores the default.
    static void SetMaxEntries(unsigned count);
    static unsigned GetMaxEntries();

    // Unpacks the 7z archive at archivePath into folder (both UTF-8 paths; folder must
    // exist and be empty). Returns 1 on success; 0 on failure (a missing or unreadable
    // archive, a folder that is missing or not empty, or an archive refused as above),
    // with the folder left empty and, when error is not null, a one-line reason in it.
    static int Unpack(const std::string& archivePath, const std::string& folder,
                      std::string* error = nullptr);
    // The reason the last Unpack failed; empty after a success (or before any call).
    static std::string GetLastError();
};
