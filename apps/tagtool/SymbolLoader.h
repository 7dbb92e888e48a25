#pragma once

#include <iosfwd>
#include <string>

class CTagHandleCodesys;
class ToolOptions;

// Loads a symbol configuration file into a CODESYS handle and, when that fails, finds a
// one-line reason a person can act on (missing file, empty file, the XML parser's error
// with line and column, missing root or header).
class SymbolLoader {
public:
    // true when handle holds the file; false with the reason in error (handle unchanged).
    bool Load(const std::string& path, bool direct, CTagHandleCodesys& handle, std::string& error);
    // Load of the options' file and address mode; false after writing the one-line
    // failure message (file and reason) to err.
    bool Load(const ToolOptions& options, CTagHandleCodesys& handle, std::ostream& err);
    // Milliseconds the library took for the last successful load.
    double LoadMilliseconds() const { return m_LoadMs; }
    // Number of type elements in the TypeList of the loaded file (0 before a load).
    int TypeElementCount() const;

    // Whole file into data; false with the reason (system error text) otherwise.
    static bool ReadFile(const std::string& path, std::string& data, std::string& error);
    // Why an XML text is not a loadable symbol configuration: the parser's error with
    // line and column, or the missing element. "" when it parses and has both.
    static std::string Diagnose(const std::string& data);

private:
    double m_LoadMs = 0;
    std::string m_Data; // text of the loaded file
};
