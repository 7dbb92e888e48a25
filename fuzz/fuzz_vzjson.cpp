// Feeds arbitrary bytes as a project archive index (Project.json) to ParseVZJsonFile,
// through a file as the import reads it, and checks that every device it accepts has a
// symbol file path that stays inside the temporary folder.
#include "VZProjectImport.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One in-memory file for the whole run, rewritten for each input.
    static int fd = memfd_create("Project.json", MFD_CLOEXEC);
    static const std::wstring path = L"/proc/self/fd/" + std::to_wstring(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
    if (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();

    VZDeviceArray devices;
    int versionOk = 1;
    int result = ParseVZJsonFile(path, devices, versionOk);
    if (result != 0 && result != 1) std::abort();
    if (versionOk != 0 && versionOk != 1) std::abort();

    const std::wstring temp = L"/tmp/VZ_fuzz";
    for (const VZ_DEVICE& device : devices) {
        std::wstring symbol = VZSymbolFilePath(temp, device);
        if (symbol.compare(0, temp.size() + 1, temp + L"/") != 0) std::abort();
        if (symbol.find(L"/../") != std::wstring::npos) std::abort();
        if (symbol.find(L'\0') != std::wstring::npos) std::abort();
    }
    return 0;
}
