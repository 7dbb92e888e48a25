#pragma once

#include <iosfwd>
#include <string>

class CTagHandleCodesys;
class ToolOptions;

// Loads a symbol configuration file into a CODESYS handle and, when that fails, gives a
// one-line reason a person can act on (missing file, empty file, or the loader's own
// reason: the XML parser's error with line and column, missing root or header, ...).
class SymbolLoader {
public:
    // true when handle holds the file; false with the reason in error (handle unchanged).
    bool Load(const std::string& path, bool direct, CTagHandleCodesys& handle, std::string& error);
    // Load of the options' file and address mode; false after writing the one-line
    // failure message (file and reason) to err.
    bool Load(const ToolOptions& options, CTagHandleCodesys& handle, std::ostream& err);
    // Milliseconds the library took for the last successful load.
    double LoadMilliseconds() const { return m_LoadMs; }

    // Whole file into data; false with the reason (system error text) otherwise.
    static bool ReadFile(const std::string& path, std::string& data, std::string& error);

private:
    double m_LoadMs = 0;
};
