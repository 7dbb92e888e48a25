#pragma once

#include "LoadReport.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class CTagHandle;
class CTagHandleCodesys;
class CTagHandleOpcUa;
class JsonWriter;
class ToolOptions;

// Loads the tool's source files into one tag handle and, when that fails, gives a
// one-line reason a person can act on (missing file, empty file, files of kinds that do
// not share a tree, or the loader's own reason with line and column).
// The kind of each file is found from its name and first element: ".csv" is an OPC UA
// CSV tag list, XML whose root element is UANodeSet an OPC UA NodeSet, anything else a
// CODESYS symbol configuration. NodeSets and CSV lists add to one OPC UA handle in the
// order given; a CODESYS load replaces what the handle held, so only one is taken.
class SymbolLoader {
public:
    enum class Kind { Codesys, NodeSet, CsvList };

    SymbolLoader();
    ~SymbolLoader();

    // Kind of the file at path whose first bytes are data.
    static Kind Detect(const std::string& path, const std::string& data);
    static const char* KindKey(Kind kind);  // "codesys", "nodeset", "csv"
    static const char* KindName(Kind kind); // "CODESYS symbol configuration", ...

    // Loads every file of the options in order; false after writing the one-line failure
    // message (file and reason) to err. What the loads left out is counted for --strict.
    bool Load(const ToolOptions& options, std::ostream& err);
    // What the loads of the last Load left out, all files together (with the unusable
    // controllers of a project's index).
    const LoadReport& Report() const { return m_Report; }
    // The loaded handle (null before a successful Load).
    CTagHandle* Handle() const { return m_Handle.get(); }
    CTagHandleCodesys* Codesys() const { return m_Codesys; } // null for OPC UA sources
    CTagHandleOpcUa* OpcUa() const { return m_OpcUa; }       // null for CODESYS
    // Kind of each loaded file, in the options' order.
    const std::vector<Kind>& Kinds() const { return m_Kinds; }
    // "codesys" or "opcua": the handle kind every command's JSON names.
    const char* SourceKey() const;
    // The members every JSON answer starts with: "file" (the first), "files", "source".
    void WriteSourceJson(JsonWriter& json, const ToolOptions& options) const;
    // Milliseconds the library took for the loads (all files together).
    double LoadMilliseconds() const { return m_LoadMs; }

    // Loads one CODESYS file into handle: true when handle holds it; false with the
    // reason in error (handle unchanged).
    bool Load(const std::string& path, bool direct, CTagHandleCodesys& handle, std::string& error);
    // Whole file into data; false with the reason (system error text) otherwise.
    static bool ReadFile(const std::string& path, std::string& data, std::string& error);

private:
    bool LoadCodesys(std::string& data, bool direct, CTagHandleCodesys& handle, std::string& error);
    bool LoadOpcUa(const std::string& path, Kind kind, std::string& data, char separator,
                   std::string& error);

    std::unique_ptr<CTagHandle> m_Handle;
    CTagHandleCodesys* m_Codesys = nullptr;
    CTagHandleOpcUa* m_OpcUa = nullptr;
    std::vector<Kind> m_Kinds;
    double m_LoadMs = 0;
    LoadReport m_Report;
};
