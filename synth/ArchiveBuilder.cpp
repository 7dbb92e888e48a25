/*
 * Write7z drives a libarchive writer through a fixed order: choose the 7z format with LZMA2, open
 * the output file, write each entry's header (built from its kind) and, for files, its bytes, then
 * close. Every refused step returns through one error path. ScratchDir makes a unique folder with
 * mkdtemp and deletes it recursively when destroyed.
 */
#include "ArchiveBuilder.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace testsupport {

bool Write7z(const std::string& path, const std::vector<ArchiveEntry>& entries,
             std::string* error) {
    // The deleter frees the writer on every return, including each early failure.
    std::unique_ptr<archive, int (*)(archive*)> a(archive_write_new(), archive_write_free);
    // Builds messages such as "open: <libarchive reason>", and uses "unknown" when the writer has
    // no error text.
    auto fail = [&](const char* what) {
        if (error) {
            const char* why = archive_error_string(a.get());
            *error = std::string(what) + ": " + (why ? why : "unknown");
        }
        return false;
    };
    if (archive_write_set_format_7zip(a.get()) != ARCHIVE_OK ||
        archive_write_set_format_option(a.get(), "7zip", "compression", "lzma2") != ARCHIVE_OK)
        return fail("format");
    if (archive_write_open_filename(a.get(), path.c_str()) != ARCHIVE_OK) return fail("open");
    for (const ArchiveEntry& e : entries) {
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                       archive_entry_free);
        archive_entry_set_pathname_utf8(entry.get(), e.name.c_str());
        // A fixed modification time makes repeated runs store the same entry metadata.
        archive_entry_set_mtime(entry.get(), 1700000000, 0);
        switch (e.kind) {
        case ArchiveEntry::File:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0644);
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.data.size()));
            break;
        case ArchiveEntry::Folder:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            archive_entry_set_perm(entry.get(), 0755);
            break;
        case ArchiveEntry::Symlink:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_perm(entry.get(), 0777);
            archive_entry_set_symlink_utf8(entry.get(), e.target.c_str());
            break;
        case ArchiveEntry::Hardlink:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0644);
            archive_entry_set_hardlink_utf8(entry.get(), e.target.c_str());
            break;
        }
        // Warnings are accepted; only results below ARCHIVE_WARN abort.
        if (archive_write_header(a.get(), entry.get()) < ARCHIVE_WARN) return fail("header");
        // Only files with content get data, and a short write counts as a failure.
        if (e.kind == ArchiveEntry::File && !e.data.empty() &&
            archive_write_data(a.get(), e.data.data(), e.data.size()) !=
                static_cast<la_ssize_t>(e.data.size()))
            return fail("data");
    }
    if (archive_write_close(a.get()) != ARCHIVE_OK) return fail("close");
    return true;
}

ScratchDir::ScratchDir() {
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp rewrites the XXXXXX in place, so
    // pattern then holds the created path.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tagsymbols-test-XXXXXX";
    if (!mkdtemp(&pattern[0])) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is left behind without a report.
    std::filesystem::remove_all(m_path, ec);
}

} // namespace testsupport
