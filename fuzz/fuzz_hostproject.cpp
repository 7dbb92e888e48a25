// The demo host's project file: random bytes read as a project. A read either fails with
// a reason and no documents, or yields documents that hold what their records gave;
// applying them to the registries and clearing again must not crash or leak.
#include "CodesysDocument.h"
#include "FuzzScratchFolder.h"
#include "HostProject.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzScratchFolder garbage("hostproject");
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
