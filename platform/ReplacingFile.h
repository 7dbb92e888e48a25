#pragma once

#include "TagSymbolsExport.h"

#include <cstdio>
#include <string>

// A file written under a temporary name beside its target, forced to the disk and renamed
// over the target once complete, so that neither a failure nor a crash leaves a
// half-written file under its name. Every file the tool and the demo host write goes
// through it.
class TAGSYMBOLS_EXPORT ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile(); // removes the temporary file unless committed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Makes the temporary file, with the mode any new file gets; false with the reason.
    bool Open(const std::string& target, std::string& error);
    // The temporary file to write; null before Open and after Commit.
    std::FILE* File() const { return m_File; }
    // Flushes, syncs, closes and renames it over the target; false with the reason (the
    // temporary file is then gone).
    bool Commit(std::string& error);

private:
    void Abandon();

    std::string m_Target;
    std::string m_Temp;
    std::FILE* m_File = nullptr;
};
