#pragma once

#include "TagSymbolsExport.h"

#include <cstddef>
#include <string>

// The companion PLC programming tool ("KEZDesigner.exe") as the tag-table view sees it:
// where it is installed, its file version, whether it runs, how to start it, and the
// copy-data channel to its main window. The module holds one process-wide instance (see
// GetKezDesigner); hosts and tests replace it with SetKezDesigner.
class TAGSYMBOLS_EXPORT IKezDesigner {
public:
    virtual ~IKezDesigner() = default;

    // Full path of the installed executable; 0 when the tool is not installed (path untouched).
    virtual int GetInstalledPath(std::wstring& path) = 0;
    // File version of the installed executable as two 32-bit halves (major.minor, build.rev);
    // 0 when it cannot be read (outputs untouched).
    virtual int GetFileVersion(const std::wstring& path, unsigned& ms, unsigned& ls) = 0;
    // Window token of the running tool's main window; null when the tool does not run.
    virtual void* FindRunningWindow() = 0;
    // Starts the installed executable from its folder, hidden, without a shell; 1 when it
    // started, 0 otherwise.
    virtual int Start(const std::wstring& path) = 0;
    // Sends one copy-data message (code and payload bytes) to a window token from
    // FindRunningWindow; 1 when delivered, 0 when there is no channel or it failed.
    virtual int SendCopyData(void* window, unsigned long code, const void* data,
                             std::size_t size) = 0;
};

// The process-wide tool interface; never null (the default implementation when none was set).
TAGSYMBOLS_EXPORT IKezDesigner* GetKezDesigner();
// Replaces the process-wide tool interface (not owned); null restores the default.
TAGSYMBOLS_EXPORT void SetKezDesigner(IKezDesigner* tool);
