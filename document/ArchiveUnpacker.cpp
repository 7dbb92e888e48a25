/*
 * Unpacks a 7z archive into an empty folder without letting any entry reach outside it. Unpack
 * makes an Unpacking run. Run opens the folder, checks that it is empty, marks the run as started
 * and opens the archive. It then hands each header to Entry, which checks the name through
 * RelativePath::Split and builds the path one component at a time with openat, never following
 * links. WriteFile copies the data with pwrite and counts every byte against a total limit. If a
 * started run fails, EmptyFolder removes whatever was written. The two limits and the last error
 * are globals shared by all calls.
 */
#include "ArchiveUnpacker.h"

#include "RelativePath.h"

#include <archive.h>
#include <archive_entry.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Read by every run. The setters turn zero into the defaults.
unsigned long long g_MaxTotalBytes = ArchiveUnpacker::DefaultMaxTotalBytes;
unsigned g_MaxEntries = ArchiveUnpacker::DefaultMaxEntries;
std::string g_LastError;

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    // Takes ownership of fd, where -1 means none.
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Reset(-1); }
    // Closes the descriptor it holds before taking the new one; the result of that close is
    // ignored here, unlike in Close.
    void Reset(int fd) {
        if (m_fd >= 0) close(m_fd);
        m_fd = fd;
    }
    // Closes now; false when the close reports an error (data not written).
    bool Close() {
        // m_fd is cleared first so that the destructor never closes the same number a second time.
        int fd = m_fd;
        m_fd = -1;
        return fd < 0 || close(fd) == 0;
    }
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// One unpack run: the archive reader, the target folder and the running totals.
class Unpacking {
public:
    // started turns true once the folder was found empty: from then on a failure must
    // empty it again (also when the failure is an exception).
    Unpacking(const std::string& folder, bool& started) : m_folder(folder), m_started(started) {}
    // The destructor body runs before the members are destroyed, so the reader is freed while
    // m_file still holds the descriptor it reads from.
    ~Unpacking() {
        if (m_archive) archive_read_free(m_archive);
    }

    bool Run(const std::string& archivePath);
    const std::string& Error() const { return m_error; }

private:
    // Keeps only the first reason and always returns false, so callers can write return Fail(...).
    // For example, Fail("cannot create", "a/b") stores: cannot create: "a/b".
    bool Fail(const std::string& why) {
        if (m_error.empty()) m_error = why;
        return false;
    }
    bool Fail(const std::string& why, const std::string& name) {
        return Fail(why + ": \"" + name + "\"");
    }
    // Opens (with create, making missing folders) the folder holding the last of parts.
    int OpenParent(const std::vector<std::string>& parts, bool create);
    bool Entry(archive_entry* entry);
    bool WriteFile(archive_entry* entry, int dir, const std::string& leaf, const std::string& name);

    std::string m_folder;
    Fd m_root;
    Fd m_file; // the archive; closed after the reader is freed
    archive* m_archive = nullptr;
    // Bytes counted so far across all files of the run, holes included, measured against
    // g_MaxTotalBytes.
    unsigned long long m_total = 0;
    // A reference to the caller's flag, so the caller still sees it when an exception leaves this
    // object's scope.
    bool& m_started;
    std::string m_error;
};

int Unpacking::OpenParent(const std::vector<std::string>& parts, bool create) {
    // Works on a duplicate so that closing each step never closes m_root. For "a/b/c" it opens a,
    // then a/b, and returns a/b; the caller owns the result, and -1 means failure.
    int dir = dup(m_root.Get());
    for (size_t i = 0; dir >= 0 && i + 1 < parts.size(); ++i) {
        const char* name = parts[i].c_str();
        // O_NOFOLLOW with O_DIRECTORY makes a symbolic link or a file in place of a component fail
        // instead of being entered.
        int next = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // A folder is made only when the component is missing; any other error ends the walk with
        // -1.
        if (next < 0 && errno == ENOENT && create && mkdirat(dir, name, 0700) == 0)
            next = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(dir);
        dir = next;
    }
    return dir;
}

bool Unpacking::WriteFile(archive_entry* entry, int dir, const std::string& leaf,
                          const std::string& name) {
    // O_EXCL together with O_NOFOLLOW never opens an existing file and never follows a link at the
    // leaf.
    int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    Fd file(openat(dir, leaf.c_str(), flags, 0600));
    if (file.Get() < 0 && errno == EEXIST) {
        // A later entry of the same name replaces an earlier file (never a folder or link).
        struct stat st;
        if (fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            unlinkat(dir, leaf.c_str(), 0) == 0) {
            // The old file's size leaves the total, so an entry written twice is counted once.
            m_total -= static_cast<unsigned long long>(st.st_size);
            file.Reset(openat(dir, leaf.c_str(), flags, 0600));
        }
    }
    if (file.Get() < 0) return Fail("cannot create", name);
    // The highest offset written so far in this file. Only growth past it is counted, so for
    // blocks [0,64K) and then [128K,192K), end becomes 64K and the second block adds 128K, which
    // counts the hole as well.
    unsigned long long end = 0;
    for (;;) {
        const void* data;
        size_t size;
        la_int64_t offset;
        int rc = archive_read_data_block(m_archive, &data, &size, &offset);
        if (rc == ARCHIVE_EOF) break;
        // Warnings are accepted and anything worse fails. A negative offset is refused because it
        // becomes the pwrite position.
        if (rc < ARCHIVE_WARN || offset < 0) {
            const char* why = archive_error_string(m_archive);
            return Fail(std::string("damaged data (") + (why ? why : "unknown") + ")", name);
        }
        unsigned long long blockEnd = static_cast<unsigned long long>(offset) + size;
        if (blockEnd > end) {
            m_total += blockEnd - end;
            end = blockEnd;
        }
        // The check comes before the block is written, so no data past the limit reaches the disk.
        if (m_total > g_MaxTotalBytes) return Fail("archive expands past the size limit");
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            // pwrite may write only part of the block, so the loop moves on by n. A return of 0
            // counts as a failure, so the loop cannot spin forever.
            ssize_t n = pwrite(file.Get(), p, size, static_cast<off_t>(offset));
            if (n <= 0)
                return Fail(std::string("cannot write (") + std::strerror(errno) + ")", name);
            p += n;
            size -= static_cast<size_t>(n);
            offset += n;
        }
    }
    // A file whose last blocks are holes still gets its full length.
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0 &&
        static_cast<unsigned long long>(archive_entry_size(entry)) > end) {
        unsigned long long size = static_cast<unsigned long long>(archive_entry_size(entry));
        m_total += size - end;
        if (m_total > g_MaxTotalBytes) return Fail("archive expands past the size limit");
        // The extension is counted against the limit before ftruncate grows the file.
        if (ftruncate(file.Get(), static_cast<off_t>(size)) != 0) return Fail("cannot write", name);
    }
    // The close result is checked because a write error may only show up there.
    if (!file.Close()) return Fail("cannot write", name);
    return true;
}

bool Unpacking::Entry(archive_entry* entry) {
    const char* raw = archive_entry_pathname_utf8(entry);
    // The name is used only in messages; Split gets raw as it came from the reader.
    std::string name = raw ? raw : "";
    std::vector<std::string> parts;
    if (!RelativePath::Split(raw, parts)) return Fail("refused entry name", name);

    mode_t type = archive_entry_filetype(entry);
    const char* hardlink = archive_entry_hardlink_utf8(entry);
    if (type == AE_IFDIR) {
        // For "a/b", parts become a, b, ".", so OpenParent opens or makes both a and a/b.
        parts.push_back("."); // every component is a folder to make
        Fd dir(OpenParent(parts, true));
        if (dir.Get() < 0) return Fail("cannot make folder", name);
        return true;
    }
    // For a non-folder entry the parent folders are made, but the leaf itself is not.
    Fd dir(OpenParent(parts, true));
    if (dir.Get() < 0) return Fail("cannot make folder for", name);
    const std::string& leaf = parts.back();

    // Checked before the type. The target's folders are opened without create, so the target must
    // already exist below the folder; with flag 0, linkat does not follow a symbolic link given as
    // the target.
    if (hardlink) {
        std::vector<std::string> target;
        if (!RelativePath::Split(hardlink, target)) return Fail("refused link target", name);
        Fd targetDir(OpenParent(target, false));
        if (targetDir.Get() < 0 ||
            linkat(targetDir.Get(), target.back().c_str(), dir.Get(), leaf.c_str(), 0) != 0)
            return Fail("cannot link", name);
        return true;
    }
    if (type == AE_IFLNK) {
        const char* link = archive_entry_symlink_utf8(entry);
        std::vector<std::string> target;
        if (!RelativePath::Split(link, target)) return Fail("refused link target", name);
        // The target keeps its own spelling; '\' is only a separator in it on Windows.
        if (std::strchr(link, '\\')) return Fail("refused link target", name);
        if (symlinkat(link, dir.Get(), leaf.c_str()) != 0) return Fail("cannot link", name);
        return true;
    }
    // Only regular files remain, so devices, pipes and sockets end here.
    if (type != AE_IFREG) return Fail("refused entry type", name);
    return WriteFile(entry, dir.Get(), leaf, name);
}

bool Unpacking::Run(const std::string& archivePath) {
    m_root.Reset(open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (m_root.Get() < 0) return Fail("cannot open folder", m_folder);
    {
        // The folder must be empty: on failure everything in it is removed.
        int probe = dup(m_root.Get());
        DIR* d = probe >= 0 ? fdopendir(probe) : nullptr;
        if (!d) {
            if (probe >= 0) close(probe);
            return Fail("cannot read folder", m_folder);
        }
        bool empty = true;
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                empty = false;
        closedir(d);
        if (!empty) return Fail("folder is not empty", m_folder);
    }
    // Set only after the emptiness check, so a folder that was not empty is never emptied on
    // failure.
    m_started = true;

    m_archive = archive_read_new();
    if (!m_archive) return Fail("out of memory");
    // Only the 7z format is enabled, so any other format fails when the archive is opened.
    archive_read_support_format_7zip(m_archive);
    // Only a regular file is read: opened without blocking, so that a named pipe in its
    // place fails at once instead of waiting for a writer.
    m_file.Reset(open(archivePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (m_file.Get() < 0 || fstat(m_file.Get(), &st) != 0)
        return Fail(std::string("cannot open archive (") + std::strerror(errno) + ")", archivePath);
    if (!S_ISREG(st.st_mode)) return Fail("archive is not a regular file", archivePath);
    if (archive_read_open_fd(m_archive, m_file.Get(), 1 << 16) != ARCHIVE_OK) {
        const char* why = archive_error_string(m_archive);
        return Fail(std::string("cannot open archive (") + (why ? why : "unknown") + ")",
                    archivePath);
    }
    unsigned entries = 0;
    for (;;) {
        archive_entry* entry;
        int rc = archive_read_next_header(m_archive, &entry);
        if (rc == ARCHIVE_EOF) return true;
        if (rc < ARCHIVE_WARN) {
            const char* why = archive_error_string(m_archive);
            return Fail(std::string("damaged archive (") + (why ? why : "unknown") + ")");
        }
        // Counted before the entry is handled, so with the default limit the 10,001st entry fails.
        if (++entries > g_MaxEntries) return Fail("archive holds too many entries");
        if (!Entry(entry)) return false;
    }
}

// Removes everything inside folder, keeping the folder itself.
void EmptyFolder(const std::string& folder) {
    // The error_code overloads keep this from throwing. Children are listed first so that removing
    // them does not disturb the iteration, and a child that cannot be removed simply stays.
    std::error_code ec;
    std::vector<std::filesystem::path> children;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
        children.push_back(it->path());
    for (const auto& child : children)
        std::filesystem::remove_all(child, ec);
}

} // namespace

void ArchiveUnpacker::SetMaxTotalBytes(unsigned long long bytes) {
    // Zero restores the default.
    g_MaxTotalBytes = bytes ? bytes : DefaultMaxTotalBytes;
}

unsigned long long ArchiveUnpacker::GetMaxTotalBytes() {
    return g_MaxTotalBytes;
}

void ArchiveUnpacker::SetMaxEntries(unsigned count) {
    g_MaxEntries = count ? count : DefaultMaxEntries;
}

unsigned ArchiveUnpacker::GetMaxEntries() {
    return g_MaxEntries;
}

int ArchiveUnpacker::Unpack(const std::string& archivePath, const std::string& folder,
                            std::string* error) {
    bool ok = false;
    bool started = false;
    std::string why;
    try {
        // The run's scope ends before EmptyFolder, so all its descriptors and the reader are
        // closed before the folder is emptied.
        Unpacking run(folder, started);
        ok = run.Run(archivePath);
        why = run.Error();
    } catch (const std::bad_alloc&) {
        why = "out of memory";
    }
    if (!ok && started) EmptyFolder(folder);
    // Storing the reason can itself throw bad_alloc; the last error is then left empty and the
    // return value still holds.
    try {
        g_LastError = why;
        if (error) *error = why;
    } catch (const std::bad_alloc&) {
        g_LastError.clear();
    }
    return ok ? 1 : 0;
}

std::string ArchiveUnpacker::GetLastError() {
    // Returns a copy of the shared string.
    return g_LastError;
}
