/*
 * Linux default for the companion-tool interface. The configured path and version come from the
 * environment when the default is built. A running tool is found by scanning /proc for its
 * executable name, and Start spawns it detached with its standard streams on /dev/null. The
 * process id doubles as the window token that FindRunningWindow returns and SendCopyData passes to
 * the host-set channel. GetKezDesigner returns the override set by SetKezDesigner, or else the
 * lazily built default.
 */
#include "KezDesignerTool.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Built on the first GetKezDesigner call without an override, so the environment variables are
// read at that moment.
KezDesignerTool& DefaultTool() {
    static KezDesignerTool tool;
    return tool;
}

// Not owned; the caller keeps it alive while it is set.
IKezDesigner* g_pKezDesigner = nullptr;

QByteArray PathBytes(const std::wstring& path) {
    return QString::fromStdWString(path).toUtf8();
}

// Last component of a path read from /proc (argv[0] or the link target).
std::string BaseName(const std::string& path) {
    // Example: "C:\\Tools\\KEZDesigner.exe" gives "KEZDesigner.exe", and a path without any
    // separator is returned whole.
    size_t slash = path.find_last_of("/\\"); // a Windows path under a compatibility layer too
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

IKezDesigner* GetKezDesigner() {
    return g_pKezDesigner ? g_pKezDesigner : &DefaultTool();
}

void SetKezDesigner(IKezDesigner* tool) {
    g_pKezDesigner = tool;
}

KezDesignerTool::KezDesignerTool() {
    if (const char* path = std::getenv("TAGSYMBOLS_KEZDESIGNER_PATH"))
        m_Path = QString::fromUtf8(path).toStdWString();
    if (const char* version = std::getenv("TAGSYMBOLS_KEZDESIGNER_VERSION")) m_Version = version;
}

int KezDesignerTool::GetInstalledPath(std::wstring& path) {
    if (m_Path.empty()) return 0;
    path = m_Path;
    return 1;
}

int KezDesignerTool::ParseVersion(const std::string& text, unsigned& ms, unsigned& ls) {
    // Starts with one empty part, so text without dots is a single part; each '.' opens a new
    // part.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == '.')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    if (parts.size() != 4) return 0;
    unsigned v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = static_cast<unsigned>(std::atoi(parts[i].c_str())) & 0xFFFFu;
    ms = (v[0] << 16) | v[1];
    ls = (v[2] << 16) | v[3];
    return 1;
}

int KezDesignerTool::GetFileVersion(const std::wstring& path, unsigned& ms, unsigned& ls) {
    // The path is only checked for emptiness; the version comes from the configured text, not from
    // the file.
    if (path.empty() || m_Version.empty()) return 0;
    return ParseVersion(m_Version, ms, ls);
}

int KezDesignerTool::FindProcess(const std::string& name, const std::string& procRoot) {
    DIR* dir = opendir(procRoot.c_str());
    if (!dir) return 0;
    int found = 0;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        // Only all-digit directory names are process ids. "self" parses to 0 and "12a" stops
        // early, so both are skipped.
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        // argv[0] names the executable as started; comm is cut to 15 bytes, so it only
        // serves when the command line is unreadable.
        std::ifstream cmdline(procRoot + "/" + entry->d_name + "/cmdline", std::ios::binary);
        std::string argv0;
        // cmdline holds NUL-separated arguments, so reading up to the first NUL yields argv[0]. An
        // empty cmdline falls back to comm.
        if (cmdline) std::getline(cmdline, argv0, '\0');
        if (argv0.empty()) {
            std::ifstream comm(procRoot + "/" + entry->d_name + "/comm");
            std::getline(comm, argv0);
        }
        if (!argv0.empty() && BaseName(argv0) == name) {
            // The first match in directory order wins, so with two running instances either pid
            // may come back.
            found = static_cast<int>(pid);
            break;
        }
    }
    closedir(dir);
    return found;
}

void* KezDesignerTool::FindRunningWindow() {
    int pid = FindProcess("KEZDesigner.exe");
    // A pid of 0 means not found and maps to null.
    return pid > 0 ? reinterpret_cast<void*>(static_cast<intptr_t>(pid)) : nullptr;
}

int KezDesignerTool::Start(const std::wstring& path) {
    if (path.empty()) return 0;
    QByteArray exe = PathBytes(path);
    // Example: "/opt/kez/KEZDesigner.exe" gives "/opt/kez/". A bare name has no slash, so
    // lastIndexOf yields -1, left(0) is empty and no chdir is added.
    QByteArray folder = exe.left(exe.lastIndexOf('/') + 1);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return 0;
    if (!folder.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    // No console: the tool's standard streams go nowhere.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {exe.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, exe.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // On failure no child exists, so no reaper thread is started.
    if (rc != 0) return 0;
    // The tool outlives the command; someone must collect its exit status.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return 1;
}

int KezDesignerTool::SendCopyData(void* window, unsigned long code, const void* data,
                                  std::size_t size) {
    // Without a channel every send fails; any nonzero channel result becomes 1.
    if (!window || !m_Channel) return 0;
    return m_Channel(window, code, data, size) ? 1 : 0;
}
