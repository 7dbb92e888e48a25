#include "ToolOptions.h"

#include <cerrno>
#include <cstdlib>

namespace {

// What each option needs: its value, and which commands accept it.
struct OptionInfo {
    const char* name;
    bool takesValue;
    unsigned commands; // bit per ToolOptions::Command
};

unsigned Bit(ToolOptions::Command c) {
    return 1u << static_cast<unsigned>(c);
}

const OptionInfo* FindOption(const std::string& name) {
    using C = ToolOptions::Command;
    static const unsigned fileCommands =
        Bit(C::Tree) | Bit(C::Lookup) | Bit(C::Offset) | Bit(C::Info);
    static const OptionInfo table[] = {
        {"--json", false, fileCommands | Bit(C::Generate)},
        {"--direct", false, fileCommands},
        {"--depth", true, Bit(C::Tree)},
        {"--filter", true, Bit(C::Tree)},
        {"--kind", true, Bit(C::Tree)},
        {"--programs", true, Bit(C::Generate)},
        {"-o", true, Bit(C::Generate)},
        {"--output", true, Bit(C::Generate)},
    };
    for (const OptionInfo& opt : table)
        if (name == opt.name) return &opt;
    return nullptr;
}

bool LooksLikeOption(const std::string& arg) {
    // A negative number ("-2") is a positional argument (an offset shift).
    return arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
}

} // namespace

bool ToolOptions::ParseInt(const std::string& text, long long min, long long max,
                           long long& value) {
    if (text.empty() || text.size() > 20) return false;
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size()) return false;
    for (size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9') return false;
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
           "Works with a CODESYS symbol configuration (XML) without a host application.\n"
           "\n"
           "commands:\n"
           "  tree FILE [--depth N] [--filter KEY] [--kind K] [--direct]\n"
           "      the tag tree: name, type, address and comment, indented by level;\n"
           "      --filter keeps the matches of a filter text and the paths to them,\n"
           "      --kind hides the value classes a host field kind (0..255) cannot use\n"
           "  lookup FILE REF... [--direct]\n"
           "      node path, base type, host type index, sizes, bit range, array bounds,\n"
           "      current subscripts and runtime address of each reference\n"
           "  offset FILE REF SHIFT [LEVEL] [--direct]\n"
           "      the reference SHIFT elements (or bits) after REF, with its result code\n"
           "  info FILE [--direct]\n"
           "      project information, counts of types, nodes and tags, load time\n"
           "  generate N [--programs P] [-o FILE]\n"
           "      writes a synthetic symbol configuration with N variables\n"
           "\n"
           "options:\n"
           "  --direct   resolve addresses through the variables' direct addresses\n"
           "  --json     the same answers as JSON\n"
           "  --help     this text\n"
           "\n"
           "exit status: 0 success, 1 a reference (or the offset target) not found,\n"
           "2 unreadable or malformed input, or bad usage\n";
}

bool ToolOptions::Parse(int argc, const char* const* argv, std::string& error) {
    *this = ToolOptions();
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        if (optionsEnded || !LooksLikeOption(arg)) {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            command = Command::Help;
            return true;
        }
        std::string value;
        bool hasInlineValue = false;
        const size_t eq = arg.find('=');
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
        if (!opt->takesValue && hasInlineValue) {
            error = "option " + arg + " takes no value";
            return false;
        }
        if (opt->takesValue && !hasInlineValue) {
            if (i + 1 >= argc || !argv[i + 1]) {
                error = "option " + arg + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        long long n = 0;
        if (arg == "--json") {
            json = true;
        } else if (arg == "--direct") {
            direct = true;
        } else if (arg == "--depth") {
            if (!ParseInt(value, 1, 1000, n)) {
                error = "--depth needs a whole number of levels from 1, not '" + value + "'";
                return false;
            }
            depth = static_cast<int>(n);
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
        } else { // -o / --output
            if (value.empty()) {
                error = "option " + arg + " needs a file name";
                return false;
            }
            outFile = value;
        }
    }

    if (positional.empty()) {
        error = "no command given";
        return false;
    }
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
    else if (name == "help") {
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
        if (positional.size() != 1) {
            error = name + " needs exactly one FILE";
            return false;
        }
        file = positional[0];
        break;
    case Command::Lookup:
        if (positional.size() < 2) {
            error = "lookup needs a FILE and at least one REF";
            return false;
        }
        file = positional[0];
        refs.assign(positional.begin() + 1, positional.end());
        break;
    case Command::Offset:
        if (positional.size() < 3 || positional.size() > 4) {
            error = "offset needs FILE REF SHIFT [LEVEL]";
            return false;
        }
        file = positional[0];
        refs.push_back(positional[1]);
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
    case Command::Generate:
        if (positional.size() != 1 || !ParseInt(positional[0], 0, 10000000, n)) {
            error = "generate needs N, a number of variables from 0 to 10000000";
            return false;
        }
        count = n;
        if (json && outFile.empty()) {
            error = "generate --json needs -o FILE (the XML goes there)";
            return false;
        }
        break;
    default:
        break;
    }
    if ((command == Command::Tree || command == Command::Lookup || command == Command::Offset ||
         command == Command::Info) &&
        file.empty()) {
        error = "FILE must not be empty";
        return false;
    }
    return true;
}
