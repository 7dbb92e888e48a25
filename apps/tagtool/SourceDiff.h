#pragma once

#include "ExportTable.h"
#include "SymbolLoader.h"
#include "TagDiff.h"

#include <iosfwd>
#include <string>

class ToolOptions;

// Two sources of one kind loaded with the tool's options (--direct, --kind, --filter,
// --arrays, --separator; --device once for every .project among them, or twice for the
// old and the new one), their export rows, and what changed between them.
class SourceDiff {
public:
    // Loads older and newer and compares their rows; false after writing a one-line
    // reason to err (a load failed, the kinds differ, too many element rows).
    bool Run(const ToolOptions& options, const std::string& older, const std::string& newer,
             std::ostream& err);
    const ExportTable& Older() const { return m_OldRows; }
    const ExportTable& Newer() const { return m_NewRows; }
    const TagDiff& Diff() const { return m_Diff; }
    // Writes what the exports left out (one line per source) and a cut rename search to err.
    void Notes(std::ostream& err) const;

private:
    bool Side(const ToolOptions& options, const std::string& path, const std::string& device,
              SymbolLoader& loader, ExportTable& rows, std::ostream& err);

    SymbolLoader m_Old, m_New;
    ExportTable m_OldRows, m_NewRows;
    TagDiff m_Diff;
    std::string m_OldPath, m_NewPath;
};
