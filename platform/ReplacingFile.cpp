/*
 * Keeps a replacement in a temporary file named from the target plus a mkstemp suffix. Open
 * creates it, the caller writes through File, and Commit makes it durable and renames it over the
 * target. Abandon, also run by the destructor, closes and deletes any temporary still recorded.
 */
#include "ReplacingFile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

ReplacingFile::~ReplacingFile() {
    Abandon();
}

bool ReplacingFile::Open(const std::string& target, std::string& error) {
    Abandon();
    m_Target = target;
    m_Temp = target + ".tmpXXXXXX";
    const int fd = mkstemp(&m_Temp[0]);
    if (fd < 0) {
        error = std::strerror(errno);
        m_Temp.clear();
        return false;
    }
    // mkstemp makes the file private; the result gets the mode any new file gets.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    m_File = fdopen(fd, "wb");
    if (!m_File) {
        error = std::strerror(errno);
        close(fd);
        Abandon();
        return false;
    }
    return true;
}

bool ReplacingFile::Commit(std::string& error) {
    std::FILE* file = m_File;
    m_File = nullptr;
    if (!file) {
        error = std::strerror(EBADF);
        return false;
    }
    int e = 0;
    if (std::ferror(file))
        e = errno ? errno : EIO;
    else if (std::fflush(file) != 0)
        e = errno;
    // EINVAL and EROFS come from file systems that cannot sync and are not treated as failure.
    if (e == 0 && fsync(fileno(file)) != 0 && errno != EINVAL && errno != EROFS) e = errno;
    if (std::fclose(file) != 0 && e == 0) e = errno;
    if (e == 0 && std::rename(m_Temp.c_str(), m_Target.c_str()) != 0) e = errno;
    if (e != 0) {
        error = std::strerror(e);
        Abandon();
        return false;
    }
    // Cleared so the destructor does not unlink the name that now belongs to the target.
    m_Temp.clear();
    return true;
}

void ReplacingFile::Abandon() {
    if (m_File) std::fclose(m_File);
    m_File = nullptr;
    if (!m_Temp.empty()) unlink(m_Temp.c_str());
    m_Temp.clear();
}
