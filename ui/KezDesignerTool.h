#pragma once

#include "KezDesigner.h"

#include <functional>
#include <string>

// Default companion-tool interface for Linux. The tool has no Linux build, so its installed
// path and version are settings (API, or the environment variables
// TAGSYMBOLS_KEZDESIGNER_PATH and TAGSYMBOLS_KEZDESIGNER_VERSION, e.g. "1.3.0.169"); without a
// path the tool counts as not installed. A running tool is found by its executable name under
// /proc; its window token is its process id. Copy-data messages go to a channel the host sets.
class TAGSYMBOLS_EXPORT KezDesignerTool : public IKezDesigner {
public:
    using CopyDataChannel =
        std::function<int(void* window, unsigned long code, const void* data, std::size_t size)>;

    KezDesignerTool();

    // Replaces the configured path (empty: not installed) and version text ("a.b.c.d").
    void SetInstalledPath(const std::wstring& path) { m_Path = path; }
    void SetVersionText(const std::string& version) { m_Version = version; }
    // Where copy-data messages go; an empty channel makes SendCopyData fail.
    void SetCopyDataChannel(CopyDataChannel channel) { m_Channel = std::move(channel); }

    int GetInstalledPath(std::wstring& path) override;
    // Reads the configured version text; 0 when it is not four numbers separated by '.'.
    int GetFileVersion(const std::wstring& path, unsigned& ms, unsigned& ls) override;
    void* FindRunningWindow() override;
    int Start(const std::wstring& path) override;
    int SendCopyData(void* window, unsigned long code, const void* data, std::size_t size) override;

    // Process id of the first process whose executable is named `name` (exactly), 0 when none;
    // `procRoot` is the proc file system's mount point.
    static int FindProcess(const std::string& name, const std::string& procRoot = "/proc");
    // Parses "a.b.c.d" into the two version halves (each part truncated to 16 bits); 0 unless
    // the text has exactly four parts.
    static int ParseVersion(const std::string& text, unsigned& ms, unsigned& ls);

private:
    std::wstring m_Path;
    std::string m_Version;
    CopyDataChannel m_Channel;
};
