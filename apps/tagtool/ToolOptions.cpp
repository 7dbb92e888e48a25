/*
 * Turns argv into a ToolOptions for tagtool in two passes. The first pass sends every non-option
 * argument, and everything after "--", to a positional list. It looks each option up in one table
 * and stores its value, checking ranges through ParseInt; "--help" or "-h" ends parsing at once.
 * The first positional argument names the command, and a second pass over argv refuses any option
 * the table does not allow for that command. Each command then checks its positional arguments and
 * its own combinations, --format gets its default, and --with files are appended after the
 * command's files.
 */
#include "ToolOptions.h"

#include <cerrno>
#include <cstdlib>

namespace {

// What each option needs: its value, and which commands accept it.
struct OptionInfo {
    const char* name;
    bool takesValue;
    // Bit i set means the command whose enum value is i accepts the option. Bit shifts 1u by that
    // value, so every Command value must stay below 32.
    unsigned commands; // bit per ToolOptions::Command
};

unsigned Bit(ToolOptions::Command c) {
    return 1u << static_cast<unsigned>(c);
}

const OptionInfo* FindOption(const std::string& name) {
    using C = ToolOptions::Command;
    // The masks and the table are function statics, built once on the first call. The pointers
    // FindOption returns therefore stay valid for the program's life.
    static const unsigned fileCommands =
        Bit(C::Tree) | Bit(C::Lookup) | Bit(C::Offset) | Bit(C::Info) | Bit(C::Export);
    // diff and check load their sources as the file commands do, without --with.
    static const unsigned sourceCommands = fileCommands | Bit(C::Diff) | Bit(C::Check);
    static const unsigned rowCommands = Bit(C::Tree) | Bit(C::Export) | Bit(C::Diff);
    // export has no --json; its JSON Lines form is --format jsonl. -o and --output carry the same
    // mask, and the Parse branch for them is shared.
    static const OptionInfo table[] = {
        {"--json", false,
         (fileCommands & ~Bit(C::Export)) | Bit(C::Generate) | Bit(C::CheckMem) | Bit(C::Save) |
             Bit(C::Load) | Bit(C::Share) | Bit(C::Devices) | Bit(C::Check)},
        {"--direct", false, sourceCommands | Bit(C::CheckMem) | Bit(C::Save) | Bit(C::Load)},
        {"--strict", false,
         sourceCommands | Bit(C::CheckMem) | Bit(C::Save) | Bit(C::Load) | Bit(C::Share) |
             Bit(C::Devices)},
        {"--flag", false, Bit(C::CheckMem)},
        {"--prefix", true, Bit(C::Save)},
        {"--library", true, Bit(C::Share)},
        {"--address", true, Bit(C::Share)},
        {"--separator", true, sourceCommands | Bit(C::Generate)},
        {"--with", true, fileCommands},
        {"--device", true, sourceCommands | Bit(C::CheckMem) | Bit(C::Save)},
        {"--depth", true, Bit(C::Tree)},
        {"--filter", true, rowCommands},
        {"--kind", true, rowCommands},
        {"--programs", true, Bit(C::Generate)},
        {"--format", true, Bit(C::Generate) | Bit(C::Export) | Bit(C::Diff)},
        {"--arrays", true, Bit(C::Export) | Bit(C::Diff)},
        {"--max-elements", true, Bit(C::Export) | Bit(C::Diff)},
        {"--bom", false, Bit(C::Export)},
        {"-o", true, Bit(C::Generate) | Bit(C::Export) | Bit(C::Diff)},
        {"--output", true, Bit(C::Generate) | Bit(C::Export) | Bit(C::Diff)},
        {"--refs", true, Bit(C::Check)},
        {"--suggest", true, Bit(C::Check)},
        {"--was", true, Bit(C::Check)},
    };
    // Linear search by exact name. A name that still carries "=value" is not found, so both passes
    // of Parse cut the argument at '=' before calling.
    for (const OptionInfo& opt : table)
        if (name == opt.name) return &opt;
    return nullptr;
}

// The field separator named by text: one character, or "tab". Quotes and line breaks
// cannot separate fields (the reader gives them their own meaning).
bool ParseSeparator(const std::string& text, char& separator) {
    // "\\t" is the two characters backslash and t, as a shell may pass them. Both it and "tab"
    // give the tab character.
    if (text == "tab" || text == "\\t") {
        separator = '\t';
        return true;
    }
    // Only a single byte can be a separator, so "," gives ',' while ";;" or a multibyte UTF-8
    // character fails. The double quote, CR and LF are refused by value.
    if (text.size() != 1 || text[0] == '"' || text[0] == '\r' || text[0] == '\n') return false;
    separator = text[0];
    return true;
}

// A lone "-" is positional because the size must exceed 1; check reads it as standard input. "-2"
// is positional, while "--json", "-o" and an unknown "-x" are options, and the table then rejects
// "-x".
bool LooksLikeOption(const std::string& arg) {
    // A negative number ("-2") is a positional argument (an offset shift).
    return arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
}

} // namespace

bool ToolOptions::ParseInt(const std::string& text, long long min, long long max,
                           long long& value) {
    // Twenty characters hold any long long with its sign (19 digits plus '-'). A sign with no
    // digits, or any other non-digit, fails; that includes spaces, which strtoll itself would
    // skip.
    if (text.empty() || text.size() > 20) return false;
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size()) return false;
    for (size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9') return false;
    // errno is cleared because strtoll sets it only on overflow, and ERANGE marks a value beyond
    // long long before the min/max test. Example: ParseInt("007", 1, 1000, v) sets v to 7; "1e3"
    // fails in the digit loop and "0" fails the minimum.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || *end != '\0' || v < min || v > max) return false;
    value = v;
    return true;
}

const char* ToolOptions::Usage() {
    return "usage: tagtool COMMAND [ARGS] [--json]\n"
           "\n"
           "Works with tag sources without a host application: CODESYS symbol\n"
           "configurations (XML, .keztag), OPC UA NodeSets (XML whose root element is\n"
           "UANodeSet) and OPC UA CSV tag lists (.csv). Several FILEs load into one tag\n"
           "tree in order; they must all be CODESYS or all OPC UA, and only one CODESYS.\n"
           "\n"
           "commands:\n"
           "  tree FILE... [--depth N] [--filter KEY] [--kind K] [--direct]\n"
           "      the tag tree: name, type, address and comment, indented by level;\n"
           "      --filter keeps the matches of a filter text and the paths to them,\n"
           "      --kind hides the value classes a host field kind (0..255) cannot use\n"
           "  lookup FILE REF... [--with FILE]... [--direct]\n"
           "      node path, base type, host type index, sizes, bit range, array bounds,\n"
           "      current subscripts and runtime address of each reference\n"
           "  offset FILE REF SHIFT [LEVEL] [--with FILE]... [--direct]\n"
           "      the reference SHIFT elements (or bits) after REF, with its result code\n"
           "  info FILE... [--direct]\n"
           "      kind of source, project information, counts, load time, and what the\n"
           "      loads left out of the tree: a line per reason with its count and first\n"
           "      example (JSON: \"leftOut\")\n"
           "  devices FILE.project [--json]\n"
           "      the controllers of a PLC tool project (from the .tgs archive beside\n"
           "      it): name, active application and its symbol file. Every command\n"
           "      that takes a FILE reads a .project too: the symbol file of the\n"
           "      controller named by --device NAME (default: the first)\n"
           "  export FILE... [--format csv|jsonl] [--direct] [--kind K] [--filter KEY]\n"
           "         [--arrays whole|elements] [--max-elements N] [--bom] [-o OUT]\n"
           "      one row per tag a host can pick, in tree order: reference, name, base\n"
           "      type, type, size, bit range, bounds, address, type index, comment;\n"
           "      --arrays elements gives one row per element (at most N, 100000 unless\n"
           "      --max-elements says otherwise; past it nothing is written)\n"
           "  diff OLD NEW [--format text|csv|jsonl] [--direct] [--kind K] [--filter KEY]\n"
           "       [--arrays whole|elements] [--max-elements N] [-o OUT] [--device NAME]...\n"
           "      the rows export gives for two sources of one kind, compared by reference:\n"
           "      removed, renamed, changed (naming the columns) and added; a rename pairs\n"
           "      one removed and one added row with the same node identifier (OPC UA),\n"
           "      direct address, offsets and type (--direct), or else parent and type and\n"
           "      names at most 2 edits apart, never one of several candidates; one\n"
           "      --device names the controller of every .project, two OLD's and NEW's\n"
           "  check FILE (--refs LIST | REF... | -) [--suggest N] [--was OLD] [--direct]\n"
           "      whether each reference (LIST: one a line, blank lines and # comments\n"
           "      skipped; - standard input) resolves, with its type and address; for one\n"
           "      that does not, up to N (3) close names of its parent, led by the rename\n"
           "      diff finds from OLD\n"
           "  checkmem FILE REF... [--flag] [--direct]\n"
           "      the memory-request record a host gets for each reference of FILE loaded\n"
           "      as the CODESYS document (\"CODESYS@\" is put before a bare REF), as hex\n"
           "      with its fields decoded; --flag sets the request flag\n"
           "  save FILE OUT [--prefix P] [--direct]\n"
           "      a host project file OUT holding the document record of FILE\n"
           "  load OUT [--direct]\n"
           "      reads every document record of a host project file back and shows its tree\n"
           "  share DIR NAME... [--library LIB] [--address REF]...\n"
           "      tag-sharing import of the tables DIR/NAME.xml; what each name gave; with\n"
           "      LIB (exporting GetOffsetAddr and CheckPLCValueRange) the PLC address and\n"
           "      memory length of each shared tag REF\n"
           "  generate N [--format codesys|nodeset|csv|csv-list] [--programs P] [-o FILE]\n"
           "      writes a synthetic tag source with N variables: a symbol configuration\n"
           "      (P programs), a NodeSet (P objects of N/P variables), a CSV tag table or\n"
           "      a plain CSV list (--separator applies)\n"
           "\n"
           "options:\n"
           "  --direct       resolve CODESYS addresses through the variables' direct addresses\n"
           "  --separator C  field separator of CSV tag lists (one character or 'tab';\n"
           "                 default ',')\n"
           "  --with FILE    load FILE too, after the others (lookup, offset)\n"
           "  --device NAME  the controller of a .project FILE (default: the first)\n"
           "  --json         the same answers as JSON\n"
           "  --strict       exit with status 3 when a load left anything out of the tree\n"
           "                 (every command that loads; the command's work is done first)\n"
           "  --help         this text\n"
           "\n"
           "exit status: 0 success, 1 a reference (or the offset target) not found,\n"
           "or for diff: differences found; 2 unreadable or malformed input, or bad usage;\n"
           "3 (with --strict) the command succeeded but a load left something out\n";
}

bool ToolOptions::Parse(int argc, const char* const* argv, std::string& error) {
    *this = ToolOptions();
    std::vector<std::string> positional, withFiles;
    std::string arrays;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        // A null argv entry becomes an empty string, which LooksLikeOption treats as positional;
        // as a FILE it is refused at the end.
        std::string arg = argv[i] ? argv[i] : "";
        if (optionsEnded || !LooksLikeOption(arg)) {
            positional.push_back(arg);
            continue;
        }
        // After "--", every argument is positional, even one such as "--json".
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Returns before the command is read, so arguments after --help are never examined. An
        // earlier unknown option still fails first.
        if (arg == "--help" || arg == "-h") {
            command = Command::Help;
            return true;
        }
        std::string value;
        bool hasInlineValue = false;
        const size_t eq = arg.find('=');
        // Only long options split at '=': "--depth=3" gives the name "--depth" and the value "3".
        // "-o=x" stays whole and fails as an unknown option.
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.erase(eq);
            hasInlineValue = true;
        }
        // Whether the command takes it is checked once the command is known.
        const OptionInfo* opt = FindOption(arg);
        if (!opt) {
            error = "unknown option " + arg;
            return false;
        }
        // A flag given "=value", such as "--json=1", is refused rather than ignored.
        if (!opt->takesValue && hasInlineValue) {
            error = "option " + arg + " takes no value";
            return false;
        }
        if (opt->takesValue && !hasInlineValue) {
            // The value is the next argument whatever it looks like, so "--filter -x" takes "-x"
            // as the filter text. ++i then keeps that argument from being read again as an option
            // or positional.
            if (i + 1 >= argc || !argv[i + 1]) {
                error = "option " + arg + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        // One scratch number serves every ranged option; each branch copies it out before the next
        // option is read.
        long long n = 0;
        if (arg == "--json") {
            json = true;
        } else if (arg == "--direct") {
            direct = true;
        } else if (arg == "--strict") {
            strict = true;
        } else if (arg == "--bom") {
            bom = true;
        } else if (arg == "--flag") {
            flag = 1;
        } else if (arg == "--prefix") {
            prefix = value;
        } else if (arg == "--library") {
            library = value;
        } else if (arg == "--address") {
            // --address may repeat, and each value is kept in order.
            addresses.push_back(value);
        } else if (arg == "--separator") {
            if (!ParseSeparator(value, separator)) {
                error = "--separator needs one character (not a quote or line break) or "
                        "'tab', not '" +
                        value + "'";
                return false;
            }
        } else if (arg == "--device") {
            // device keeps the last --device given, while devices keeps every one in order. The
            // diff checks below allow it two entries.
            device = value;
            devices.push_back(value);
        } else if (arg == "--with") {
            withFiles.push_back(value);
        } else if (arg == "--depth") {
            if (!ParseInt(value, 1, 1000, n)) {
                error = "--depth needs a whole number of levels from 1, not '" + value + "'";
                return false;
            }
            depth = static_cast<int>(n);
        } else if (arg == "--refs") {
            refsFile = value;
            if (value.empty()) {
                error = "--refs needs a file name (or - for standard input)";
                return false;
            }
        } else if (arg == "--suggest") {
            if (!ParseInt(value, 0, 100, n)) {
                error = "--suggest needs a number from 0 to 100, not '" + value + "'";
                return false;
            }
            suggest = static_cast<int>(n);
        } else if (arg == "--was") {
            if (value.empty()) {
                error = "--was needs a file name";
                return false;
            }
            was = value;
        } else if (arg == "--filter") {
            filter = value;
            hasFilter = true;
        } else if (arg == "--kind") {
            if (!ParseInt(value, 0, 255, n)) {
                error = "--kind needs a number from 0 to 255, not '" + value + "'";
                return false;
            }
            kind = static_cast<int>(n);
        } else if (arg == "--programs") {
            if (!ParseInt(value, 1, 100000, n)) {
                error = "--programs needs a number from 1 to 100000, not '" + value + "'";
                return false;
            }
            programs = static_cast<int>(n);
        } else if (arg == "--format") {
            // --format is only stored here; once the command is known it is checked against that
            // command's formats, with defaults.
            format = value; // checked against the command below
        } else if (arg == "--arrays") {
            arrays = value;
        } else if (arg == "--max-elements") {
            // maxElements is a long long, so it keeps the full range up to 1000000000.
            if (!ParseInt(value, 1, 1000000000, n)) {
                error = "--max-elements needs a number from 1 to 1000000000, not '" + value + "'";
                return false;
            }
            maxElements = n;
        } else { // -o / --output
            if (value.empty()) {
                error = "option " + arg + " needs a file name";
                return false;
            }
            outFile = value;
        }
    }

    // Options alone, for example "tagtool --json", leave no command.
    if (positional.empty()) {
        error = "no command given";
        return false;
    }
    // Copied, not referenced, because the erase below would move the string it refers to.
    const std::string name = positional[0];
    positional.erase(positional.begin());
    if (name == "tree")
        command = Command::Tree;
    else if (name == "lookup")
        command = Command::Lookup;
    else if (name == "offset")
        command = Command::Offset;
    else if (name == "info")
        command = Command::Info;
    else if (name == "generate")
        command = Command::Generate;
    else if (name == "export")
        command = Command::Export;
    else if (name == "devices")
        command = Command::Devices;
    else if (name == "checkmem")
        command = Command::CheckMem;
    else if (name == "save")
        command = Command::Save;
    else if (name == "load")
        command = Command::Load;
    else if (name == "share")
        command = Command::Share;
    else if (name == "diff")
        command = Command::Diff;
    else if (name == "check")
        command = Command::Check;
    else if (name == "help") {
        // "help" as a command returns here, before the option check, so options given with it are
        // neither checked nor refused.
        command = Command::Help;
        return true;
    } else {
        error = "unknown command '" + name + "'";
        return false;
    }

    // Options given to a command that does not take them are mistakes, not noise.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        if (arg == "--") break;
        if (!LooksLikeOption(arg)) continue;
        const size_t eq = arg.find('=');
        if (eq != std::string::npos) arg.erase(eq);
        const OptionInfo* opt = FindOption(arg);
        // Example: "tagtool generate 10 --direct" fails here, because the --direct mask has no
        // Generate bit.
        if (opt && !(opt->commands & Bit(command))) {
            error = "option " + arg + " does not apply to '" + name + "'";
            return false;
        }
        if (opt && opt->takesValue && eq == std::string::npos) ++i;
    }

    long long n = 0;
    switch (command) {
    case Command::Tree:
    case Command::Info:
    case Command::Export:
        if (positional.empty()) {
            error = name + " needs at least one FILE";
            return false;
        }
        // tree, info and export keep every positional argument as a file, in the order given.
        files = positional;
        break;
    case Command::Lookup:
        if (positional.size() < 2) {
            error = "lookup needs a FILE and at least one REF";
            return false;
        }
        files.push_back(positional[0]);
        refs.assign(positional.begin() + 1, positional.end());
        break;
    case Command::Offset:
        if (positional.size() < 3 || positional.size() > 4) {
            error = "offset needs FILE REF SHIFT [LEVEL]";
            return false;
        }
        files.push_back(positional[0]);
        refs.push_back(positional[1]);
        // A negative SHIFT such as "-3" arrives here as a positional argument because
        // LooksLikeOption lets it through. SHIFT is held to ±1000000 and LEVEL to 0..30.
        if (!ParseInt(positional[2], -1000000, 1000000, n)) {
            error = "SHIFT must be a whole number, not '" + positional[2] + "'";
            return false;
        }
        shift = static_cast<int>(n);
        if (positional.size() == 4) {
            if (!ParseInt(positional[3], 0, 30, n)) {
                error = "LEVEL must be a number from 0 to 30, not '" + positional[3] + "'";
                return false;
            }
            level = static_cast<int>(n);
        }
        break;
    case Command::CheckMem:
        if (positional.size() < 2) {
            error = "checkmem needs a FILE and at least one REF";
            return false;
        }
        files.push_back(positional[0]);
        refs.assign(positional.begin() + 1, positional.end());
        break;
    case Command::Save:
        // An empty OUT is refused here. An empty FILE is refused at the end, together with the
        // other files.
        if (positional.size() != 2 || positional[1].empty()) {
            error = "save needs FILE and OUT";
            return false;
        }
        files.push_back(positional[0]);
        outFile = positional[1];
        if (prefix.find_first_of("\r\n") != std::string::npos) {
            error = "--prefix must stay on the record's line (no line breaks)";
            return false;
        }
        break;
    case Command::Load:
        if (positional.size() != 1) {
            error = "load needs OUT, one host project file";
            return false;
        }
        files.push_back(positional[0]);
        break;
    case Command::Share:
        if (positional.size() < 2 || positional[0].empty()) {
            error = "share needs a DIR and at least one NAME";
            return false;
        }
        // share keeps DIR in file rather than files and returns before the checks at the end. The
        // table refuses --with for share, so no files are appended.
        file = positional[0];
        refs.assign(positional.begin() + 1, positional.end());
        if (!addresses.empty() && library.empty()) {
            error = "--address needs --library LIB (the address library)";
            return false;
        }
        return true;
    case Command::Diff:
        if (positional.size() != 2) {
            error = "diff needs OLD and NEW, two sources";
            return false;
        }
        // devices holds every --device in order. diff accepts none, one (both sources) or two.
        if (devices.size() > 2) {
            error = "diff takes --device once (both sources) or twice (OLD's, then NEW's)";
            return false;
        }
        files = positional;
        break;
    case Command::Check:
        if (positional.empty()) {
            error = "check needs a FILE, then --refs LIST or references";
            return false;
        }
        files.push_back(positional[0]);
        refs.assign(positional.begin() + 1, positional.end());
        // "check FILE -" means "--refs -". An explicit --refs keeps its own value, so "check FILE
        // - --refs list.txt" reads list.txt.
        if (refs.size() == 1 && refs[0] == "-") { // the references come from standard input
            refs.clear();
            if (refsFile.empty()) refsFile = "-";
        }
        // Exactly one source of references is allowed: both missing or both given is an error, and
        // the message depends on which.
        if (refsFile.empty() == refs.empty()) {
            error = refs.empty() ? "check needs --refs LIST (- for standard input) or references"
                                 : "check takes --refs LIST or references, not both";
            return false;
        }
        break;
    case Command::Devices:
        if (positional.size() != 1) {
            error = "devices needs one FILE, a .project";
            return false;
        }
        files.push_back(positional[0]);
        break;
    case Command::Generate:
        // N must be the only positional argument, and 0 is a valid count.
        if (positional.size() != 1 || !ParseInt(positional[0], 0, 10000000, n)) {
            error = "generate needs N, a number of variables from 0 to 10000000";
            return false;
        }
        count = n;
        if (json && outFile.empty()) {
            error = "generate --json needs -o FILE (the generated file goes there)";
            return false;
        }
        // Unlike diff and export, generate defaults to codesys and checks its four formats here.
        if (format.empty()) format = "codesys";
        if (format != "codesys" && format != "nodeset" && format != "csv" && format != "csv-list") {
            error =
                "--format of generate is codesys, nodeset, csv or csv-list, not '" + format + "'";
            return false;
        }
        break;
    default:
        break;
    }
    // diff's format is defaulted to text and checked here. The next block's csv default therefore
    // never applies to diff, and that block checks formats only for export.
    if (command == Command::Diff) {
        if (format.empty()) format = "text";
        if (format != "text" && format != "csv" && format != "jsonl") {
            error = "--format of diff is text, csv or jsonl, not '" + format + "'";
            return false;
        }
    }
    if (command == Command::Export || command == Command::Diff) {
        if (format.empty()) format = "csv";
        if (command == Command::Export && format != "csv" && format != "jsonl") {
            error = "--format of export is csv or jsonl, not '" + format + "'";
            return false;
        }
        if (!arrays.empty() && arrays != "whole" && arrays != "elements") {
            error = "--arrays is whole or elements, not '" + arrays + "'";
            return false;
        }
        // elements is true only for "--arrays elements"; --arrays left out means whole.
        elements = arrays == "elements";
        // Example: export with --format jsonl and --bom fails. The table already keeps --bom away
        // from diff.
        if (bom && format != "csv") {
            error = "--bom applies to CSV output only";
            return false;
        }
    }
    // --with files always come after the command's files, wherever they stand on the command line:
    // "lookup a.xml R --with b.xml" gives the files a.xml, b.xml.
    files.insert(files.end(), withFiles.begin(), withFiles.end());
    // generate takes no files, and share and help returned earlier. For the rest, any empty name
    // fails, and file is the first of the files.
    if (command != Command::Generate && !files.empty()) {
        for (const std::string& f : files)
            if (f.empty()) {
                error = "FILE must not be empty";
                return false;
            }
        file = files[0];
    }
    return true;
}
