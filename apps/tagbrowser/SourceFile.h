#pragma once

#include <QString>

#include <string>

class CodesysDocument;

// What the demo host makes of a file named on its command line: the kind by the name's
// ending and, for XML, by the root element; and, for a CODESYS file that did not load,
// the reason to show.
class SourceFile {
public:
    enum class Kind {
        SymbolConfiguration, // CODESYS symbol configuration (.xml): the CODESYS view
        TagTable,            // .keztag: a tag table
        NodeSet,             // OPC UA NodeSet (.xml): the OPC UA tab
        CsvList,             // OPC UA CSV tag list (.csv): the OPC UA tab
        ToolProject,         // PLC tool project (.project): the CODESYS view
        HostProject,         // the host's own project file (.tbp)
        Unknown,             // not readable or none of the above; see the reason
    };

    // The kind of the file at path; Unknown with the reason in why when it is not a
    // readable file or is XML of another kind.
    static Kind KindOf(const std::wstring& path, QString& why);
    // Why a CODESYS symbol configuration or tag table at path did not load into doc: the
    // file system's reason, or the one doc keeps (the loader's, with its line and column).
    static QString WhyNotLoaded(const std::wstring& path, const CodesysDocument& doc);
};
