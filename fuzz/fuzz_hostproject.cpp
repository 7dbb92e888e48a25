// The demo host's project file: random bytes read as a project. A read either fails with
// a reason and no documents, or yields documents that hold what their records gave;
// applying them to the registries and clearing again must not crash or leak.
#include "CodesysDocument.h"
#include "HostProject.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Garbage {
    std::string dir;
    std::wstring dirW;
    Garbage() {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/fuzz-hostproject-XXXXXX";
        if (!mkdtemp(&pattern[0])) std::abort();
        dir = pattern;
        dirW = std::filesystem::path(dir).wstring();
    }
    ~Garbage() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // The intermediate files the record loads leave behind.
    void Empty() const {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
            std::filesystem::remove(entry.path(), ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Garbage garbage;
    HostProject::Content content;
    std::string error;
    bool ok = HostProject::ReadBuffer(reinterpret_cast<const char*>(data), size, garbage.dirW,
                                      content, error);
    if (!ok && (content.Codesys || content.Imported || !content.Tables.empty() || error.empty()))
        std::abort(); // a failure keeps nothing and says why
    if (ok) {
        HostProject::Apply(content);
        HostProject::Clear();
    }
    garbage.Empty();
    return 0;
}
