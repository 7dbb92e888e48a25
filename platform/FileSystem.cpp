/*
 * Implements the FileSystem calls on POSIX. Every path is first converted to UTF-8 by NativePath,
 * and each call opens, uses and closes its own descriptor. Readers go through OpenRegular and
 * ReadSome in kChunk pieces, writers through OpenForWrite and WriteAll, and both retry calls
 * interrupted by a signal. Allocation failures are caught and become false or an empty string. The
 * only shared state is the fixed start that SetUniqueNameStart sets for CreateUniqueFile.
 */
#include "FileSystem.h"

#include "CodePage.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

// 262,144 bytes per read for CRC and copy, and ReadFile's first buffer when the size is unknown.
const size_t kChunk = 1 << 18;

// Opens a regular file for reading (a pipe or device is refused without blocking).
int OpenRegular(const std::wstring& path) {
    std::string name;
    if (!FileSystem::NativePath(path, &name)) return -1;
    int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Opens for writing, created when missing and truncated; a link is not followed.
int OpenForWrite(const std::wstring& path) {
    std::string name;
    if (!FileSystem::NativePath(path, &name)) return -1;
    return open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// write may accept only part of the data, so the loop continues until every byte is written; EINTR
// retries, any other error gives false.
bool WriteAll(int fd, const char* data, size_t len) {
    while (len > 0) {
        ssize_t n = write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        len -= size_t(n);
    }
    return true;
}

// Reads up to len bytes; the count read, or -1 on an error.
ssize_t ReadSome(int fd, char* data, size_t len) {
    // Only EINTR is retried; a result of 0 is end of file, which callers use to stop.
    for (;;) {
        ssize_t n = read(fd, data, len);
        if (n >= 0 || errno != EINTR) return n;
    }
}

} // namespace

bool FileSystem::NativePath(const std::wstring& path, std::string* out) {
    // An embedded NUL is refused because the system call would see a shorter name.
    if (path.empty() || path.find(L'\0') != std::wstring::npos) return false;
    try {
        // Four bytes is the most UTF-8 needs for one character; the string is then cut to the
        // count written.
        std::string name(path.size() * 4, '\0');
        long n =
            CodePage::FromWide(CodePage::Utf8, path.data(), path.size(), &name[0], name.size());
        if (n < 0) return false;
        name.resize(size_t(n));
        *out = std::move(name);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::wstring FileSystem::Join(const std::wstring& dir, const std::wstring& name) {
    if (dir.empty()) return name;
    if (dir.back() == L'/') return dir + name;
    return dir + L'/' + name;
}

std::uint32_t FileSystem::Crc32(const void* data, std::size_t len, std::uint32_t crc) {
    const Bytef* p = static_cast<const Bytef*>(data);
    while (len > 0) {
        // zlib's crc32 takes a uInt length, so longer buffers go in pieces of at most UINT_MAX
        // bytes, each continuing from the previous value.
        uInt n = len > UINT_MAX ? UINT_MAX : uInt(len);
        crc = std::uint32_t(crc32(crc, p, n));
        p += n;
        len -= n;
    }
    return crc;
}

bool FileSystem::FileCrc32(const std::wstring& path, std::uint32_t* crc) {
    int fd = OpenRegular(path);
    if (fd < 0) return false;
    bool ok = true;
    std::uint32_t value = 0;
    try {
        std::vector<char> buf(kChunk);
        for (;;) {
            ssize_t n = ReadSome(fd, buf.data(), buf.size());
            // A read error still leaves the loop, and crc is stored only when every read
            // succeeded.
            if (n < 0) ok = false;
            if (n <= 0) break;
            value = Crc32(buf.data(), size_t(n), value);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    close(fd);
    if (ok && crc) *crc = value;
    return ok;
}

bool FileSystem::LastWriteTime(const std::wstring& path, std::uint64_t* time) {
    std::string name;
    if (!NativePath(path, &name)) return false;
    // Unlike OpenRegular, any kind of entry is accepted here.
    int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    close(fd);
    if (!ok) return false;
    // Times before 1601 cannot be expressed; they become 0.
    long long seconds = static_cast<long long>(st.st_mtim.tv_sec);
    // EpochDelta / 10,000,000 is 11,644,473,600 seconds; a tv_sec of 0 gives that many seconds and
    // a value equal to EpochDelta. Nanoseconds are cut down to 100 ns units.
    long long since1601 = seconds + static_cast<long long>(EpochDelta / 10000000ULL);
    std::uint64_t value = 0;
    if (since1601 >= 0)
        value = std::uint64_t(since1601) * 10000000ULL + std::uint64_t(st.st_mtim.tv_nsec) / 100;
    if (time) *time = value;
    return true;
}

namespace {
// 0 means each call picks its own unpredictable start.
std::atomic<unsigned> g_FixedNameStart{0};
}

void FileSystem::SetUniqueNameStart(unsigned start) {
    // Only the low 16 bits are kept, so 0x10000 becomes 0 and restores the unpredictable start.
    g_FixedNameStart = start & 0xFFFF;
}

std::wstring FileSystem::CreateUniqueFile(const std::wstring& dir, const std::wstring& prefix) {
    if (dir.empty()) return std::wstring();
    // The number starts somewhere unpredictable and counts on past taken names; all
    // 65,535 nonzero numbers are tried at most once.
    static std::atomic<unsigned> counter{0};
    unsigned start = g_FixedNameStart;
    if (!start) {
        std::random_device rd;
        start = (rd() ^ unsigned(getpid()) ^ counter.fetch_add(7919)) & 0xFFFF;
    }
    std::wstring head = Join(dir, prefix.substr(0, 3));
    for (unsigned i = 0; i < 0x10000; ++i) {
        // Wraps at 16 bits: from start 0xFFFE the names go FFFE, FFFF, then 0001 after 0000 is
        // skipped; with dir "/tmp" and prefix "tagfile" the first is "/tmp/tagFFFE.tmp".
        unsigned number = (start + i) & 0xFFFF;
        if (number == 0) continue;
        wchar_t tail[16];
        std::swprintf(tail, 16, L"%04X.tmp", number);
        std::wstring path = head + tail;
        std::string name;
        if (!NativePath(path, &name)) return std::wstring();
        // O_EXCL fails with EEXIST on any existing entry, a link included, so only a newly made
        // file is returned.
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return path;
        }
        // Any other error, such as a missing dir, ends the search at once.
        if (errno != EEXIST) return std::wstring();
    }
    return std::wstring();
}

bool FileSystem::CopyFile(const std::wstring& source, const std::wstring& target) {
    int in = OpenRegular(source);
    if (in < 0) return false;
    int out = OpenForWrite(target);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    try {
        std::vector<char> buf(kChunk);
        for (;;) {
            ssize_t n = ReadSome(in, buf.data(), buf.size());
            if (n < 0) ok = false;
            if (n <= 0) break;
            if (!WriteAll(out, buf.data(), size_t(n))) {
                ok = false;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    close(in);
    // close can report a delayed write error, so its result counts toward success.
    if (close(out) != 0) ok = false;
    return ok;
}

bool FileSystem::ReadFile(const std::wstring& path, std::string* out, std::size_t limit) {
    int fd = OpenRegular(path);
    if (fd < 0) return false;
    bool ok = true;
    try {
        // Sized to the file plus one byte, so that a file of the stated size is read
        // without growing and its end is seen by the next read.
        struct stat st;
        std::size_t size = kChunk;
        // Only a positive size below limit is used; a 10-byte file gives an 11-byte buffer, the
        // first read returns 10 and the second returns 0.
        if (fstat(fd, &st) == 0 && st.st_size > 0 && std::uint64_t(st.st_size) < limit)
            size = std::size_t(st.st_size) + 1;
        std::string data(size, '\0');
        std::size_t used = 0;
        for (;;) {
            // A full buffer doubles before the next read, so a file that grew after fstat is still
            // read whole.
            if (used == data.size()) data.resize(data.size() * 2);
            ssize_t n = ReadSome(fd, &data[used], data.size() - used);
            if (n < 0) ok = false;
            if (n <= 0) break;
            used += std::size_t(n);
            // Reading stops once more than limit bytes have arrived; out then stays unchanged.
            if (used > limit) {
                ok = false;
                break;
            }
        }
        data.resize(used);
        if (ok && out) out->swap(data);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    close(fd);
    return ok;
}

bool FileSystem::WriteFile(const std::wstring& path, const void* data, std::size_t len) {
    int fd = OpenForWrite(path);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, static_cast<const char*>(data), len);
    if (close(fd) != 0) ok = false;
    return ok;
}

bool FileSystem::Exists(const std::wstring& path) {
    std::string name;
    struct stat st;
    // lstat does not follow links, so a dangling link counts as existing, whereas IsRegularFile
    // uses stat and follows them.
    return NativePath(path, &name) && lstat(name.c_str(), &st) == 0;
}

bool FileSystem::IsRegularFile(const std::wstring& path) {
    std::string name;
    struct stat st;
    return NativePath(path, &name) && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileSystem::RemoveFile(const std::wstring& path) {
    std::string name;
    return NativePath(path, &name) && unlink(name.c_str()) == 0;
}
