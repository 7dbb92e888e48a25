// Feeds arbitrary bytes as a project's .tgs archive to the in-process unpacker. After a
// failure the target folder must be empty; after a success every entry must lie inside
// it as a plain folder, file or link with a relative target without "..". Nothing may
// appear beside the folder.
//
// libarchive sizes some of its buffers from header fields, so a damaged 7z header can ask
// for terabytes. In production malloc refuses and the archive fails; the sanitizer's
// allocator would abort the run instead. This target makes the allocator behave as in
// production (a null result, also for anything past 1 GiB, which no archive within the
// unpacker's limits needs) and checks that such an archive ends as a failed unpack with an
// empty folder. Targets whose allocations our own code sizes keep the default, so that a
// size computed wrongly still fails loudly there.
#include "ArchiveUnpacker.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=1024";
}

namespace {

std::string g_Root;

void RemoveScratch() {
    std::error_code ec;
    fs::remove_all(g_Root, ec);
}

// A scratch folder for the whole run, removed when the run ends.
std::string Scratch() {
    g_Root = (fs::temp_directory_path() / "fuzz-vzarchive-XXXXXX").string();
    if (!mkdtemp(&g_Root[0])) std::abort();
    std::atexit(RemoveScratch);
    return g_Root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = Scratch();
    static const std::string archive = root + "/in.tgs";
    static const std::string out = root + "/out";
    // Small limits keep single runs fast; the checks are the same.
    ArchiveUnpacker::SetMaxTotalBytes(8u << 20);
    ArchiveUnpacker::SetMaxEntries(200);

    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directory(out);
    if (FILE* f = std::fopen(archive.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        std::abort();
    }

    std::string error;
    int result = ArchiveUnpacker::Unpack(archive, out, &error);
    if (result != 0 && result != 1) std::abort();
    // A failure, a refused allocation included, leaves the folder empty and says why.
    if (result == 0 && (!fs::is_empty(out) || error.empty())) std::abort();
    for (fs::recursive_directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec)) {
        fs::file_status st = it->symlink_status();
        if (fs::is_symlink(st)) {
            fs::path target = fs::read_symlink(it->path(), ec);
            if (target.is_absolute()) std::abort();
            for (const fs::path& part : target)
                if (part == "..") std::abort();
        } else if (!fs::is_directory(st) && !fs::is_regular_file(st)) {
            std::abort();
        }
    }
    // Only the archive and the target folder may exist beside each other.
    size_t entries = 0;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        ++entries;
    if (entries != 2) std::abort();
    return 0;
}
