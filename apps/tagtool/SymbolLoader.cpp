#include "SymbolLoader.h"

#include "CTagHandleCodesys.h"
#include "TagTool.h"
#include "ToolOptions.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

bool SymbolLoader::ReadFile(const std::string& path, std::string& data, std::string& error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "is a directory";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    data.clear();
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        data.append(chunk, n);
    if (std::ferror(file.get())) {
        error = std::strerror(errno ? errno : EIO);
        return false;
    }
    if (data.empty()) {
        error = "empty file";
        return false;
    }
    return true;
}

bool SymbolLoader::Load(const std::string& path, bool direct, CTagHandleCodesys& handle,
                        std::string& error) {
    std::string data;
    if (!ReadFile(path, data, error)) return false;

    // The loader parses in place; a std::string has the writable byte behind the text.
    const auto start = std::chrono::steady_clock::now();
    const int ok = handle.LoadBuffer(static_cast<long>(data.size()), &data[0], direct ? 1 : 0);
    const auto stop = std::chrono::steady_clock::now();
    if (ok != 1) {
        error = handle.GetLoadError();
        if (error.empty()) error = "the symbol configuration could not be loaded";
        if (handle.GetLoadErrorRow() > 0)
            error += " at line " + std::to_string(handle.GetLoadErrorRow()) + ", column " +
                     std::to_string(handle.GetLoadErrorColumn());
        return false;
    }
    m_LoadMs = std::chrono::duration<double, std::milli>(stop - start).count();
    return true;
}

bool SymbolLoader::Load(const ToolOptions& options, CTagHandleCodesys& handle, std::ostream& err) {
    std::string error;
    if (Load(options.file, options.direct, handle, error)) return true;
    TagTool::Fail(err, options.file, error, TagTool::BadInput);
    return false;
}
