#pragma once

#include <string>
#include <vector>

// The command line of tagtool, checked: a command, its positional arguments and the
// options that command accepts.
class ToolOptions {
public:
    enum class Command {
        None,
        Help,
        Tree,
        Lookup,
        Offset,
        Info,
        Generate,
        Export,
        CheckMem,
        Save,
        Load,
        Share,
        Devices,
        Diff,
        Check,
    };

    // Fills the options from argv; false with a one-line reason in error for an unknown
    // command or option, a missing or malformed value, or wrong positional arguments.
    bool Parse(int argc, const char* const* argv, std::string& error);
    // The usage text printed by --help.
    static const char* Usage();
    // Whole-text decimal integer within [min, max]; false for anything else.
    static bool ParseInt(const std::string& text, long long min, long long max, long long& value);

    Command command = Command::None;
    std::string file;                 // first source file (all but generate)
    std::vector<std::string> files;   // every source file, in load order
    std::vector<std::string> refs;    // lookup: references; offset: the one reference
    std::string device;               // a .project FILE: the controller to load ("" the first)
    std::vector<std::string> devices; // every --device given, in order (diff: OLD's, NEW's)
    bool json = false;
    bool strict = false; // exit status 3 when a load left anything out
    bool direct = false;
    char separator = ','; // field separator of CSV tag lists
    int depth = 0;        // tree: levels shown, 0 for all
    std::string filter;   // tree, export: filter text
    bool hasFilter = false;
    int kind = -1;                  // tree, export: memory kind for SetMemSize, -1 for none
    int shift = 0;                  // offset
    int level = 0;                  // offset
    long long count = 0;            // generate: variables
    int programs = 0;               // generate: programs (objects), 0 for the generator's default
    std::string format;             // generate: codesys|nodeset|csv; export: csv|jsonl ("" default)
    bool elements = false;          // export: one row per array element
    long long maxElements = 100000; // export: element rows allowed
    bool bom = false;               // export: UTF-8 byte order mark before CSV
    std::string outFile;            // generate, export: output file, "" for stdout
    // save: output file; share: the folder is file, the table names are refs
    int flag = 0;                       // checkmem: the request flag (0 or 1)
    std::string prefix;                 // save: the record's prefix
    std::string library;                // share: address library to load
    std::vector<std::string> addresses; // share: shared tags to resolve with it
    std::string refsFile;               // check: the reference list ("-" standard input)
    int suggest = 3;                    // check: suggestions per missing reference
    std::string was;                    // check: the earlier source whose renames lead
};
