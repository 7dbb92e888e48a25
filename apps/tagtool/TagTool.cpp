/*
 * Runs one tagtool command line: Run parses the options, clears the left-out tally, hands the
 * parsed command to its command class through RunCommand and returns the exit status. While the
 * command runs, loads report what they left out through NoteLeftOut into the file-level tally
 * g_LeftOut. Run reads that tally after the command has answered, so --strict can turn an answer
 * into status LeftOut. Fail and Capped shape every error line. WriteFile runs a caller's fill
 * between a ReplacingFile's Open and Commit.
 */
#include "TagTool.h"

#include "CheckCommand.h"
#include "CheckMemCommand.h"
#include "DevicesCommand.h"
#include "DiffCommand.h"
#include "ExportCommand.h"
#include "GenerateCommand.h"
#include "InfoCommand.h"
#include "LoadCommand.h"
#include "LoadReport.h"
#include "LookupCommand.h"
#include "OffsetCommand.h"
#include "ReplacingFile.h"
#include "SaveCommand.h"
#include "ShareCommand.h"
#include "ToolOptions.h"
#include "TreeCommand.h"
#include "Utf8Text.h"

#include <exception>
#include <new>
#include <ostream>

namespace {

// What the loads of the running command left out.
struct LeftOutTally {
    unsigned long long count = 0;
    std::string firstSubject; // the first source that left something out
};
// NoteLeftOut and Run share this tally. Run resets it before each command, so one process running
// several command lines counts each on its own.
LeftOutTally g_LeftOut;

// The command's own work, dispatched.
int RunCommand(const ToolOptions& options, std::ostream& out, std::ostream& err) {
    switch (options.command) {
    case ToolOptions::Command::Help:
        out << ToolOptions::Usage();
        return TagTool::Ok;
    case ToolOptions::Command::Tree:
        return TreeCommand::Run(options, out, err);
    case ToolOptions::Command::Lookup:
        return LookupCommand::Run(options, out, err);
    case ToolOptions::Command::Offset:
        return OffsetCommand::Run(options, out, err);
    case ToolOptions::Command::Info:
        return InfoCommand::Run(options, out, err);
    case ToolOptions::Command::Generate:
        return GenerateCommand::Run(options, out, err);
    case ToolOptions::Command::Devices:
        return DevicesCommand::Run(options, out, err);
    case ToolOptions::Command::Export:
        return ExportCommand::Run(options, out, err);
    case ToolOptions::Command::CheckMem:
        return CheckMemCommand::Run(options, out, err);
    case ToolOptions::Command::Save:
        return SaveCommand::Run(options, out, err);
    case ToolOptions::Command::Load:
        return LoadCommand::Run(options, out, err);
    case ToolOptions::Command::Share:
        return ShareCommand::Run(options, out, err);
    case ToolOptions::Command::Diff:
        return DiffCommand::Run(options, out, err);
    case ToolOptions::Command::Check:
        return CheckCommand::Run(options, out, err);
    case ToolOptions::Command::None:
        break;
    }
    // Command::None breaks out of the switch to this BadInput failure, which carries a hint to
    // --help.
    return TagTool::Fail(err, "", "no command given (try 'tagtool --help')", TagTool::BadInput);
}

} // namespace

void TagTool::NoteLeftOut(const std::string& subject, const LoadReport& report) {
    if (report.Empty()) return;
    // The count is zero only until the first non-empty report, so firstSubject keeps the first
    // source that left something out and later sources only add to the count.
    if (g_LeftOut.count == 0) g_LeftOut.firstSubject = subject;
    g_LeftOut.count += report.Total();
}

std::string TagTool::Capped(const std::string& text) {
    const size_t limit = 300;
    std::string line = Utf8Text::OneLine(text.c_str());
    if (line.size() <= limit) return line;
    // Steps the cut back over UTF-8 continuation bytes (10xxxxxx) so no character is split: with a
    // three-byte character at bytes 299..301, line[300] is a continuation byte, cut falls to 299
    // and the result keeps bytes 0..298 plus "...".
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
        --cut;
    return line.substr(0, cut) + "...";
}

int TagTool::Fail(std::ostream& err, const std::string& subject, const std::string& reason,
                  int status) {
    err << "tagtool: ";
    if (!subject.empty()) err << Capped(subject) << ": ";
    // The reason is put on one line but not capped; only the subject is cut to 300 bytes.
    err << Utf8Text::OneLine(reason.c_str()) << '\n';
    return status;
}

int TagTool::WriteFile(const std::string& path, std::ostream& err,
                       const std::function<void(std::FILE*)>& fill) {
    ReplacingFile file;
    std::string error;
    // Open and Commit failures both name path and return BadInput. fill returns nothing, so a
    // failed write inside it shows up only when Commit fails.
    if (!file.Open(path, error)) return Fail(err, path, error, BadInput);
    fill(file.File());
    if (!file.Commit(error)) return Fail(err, path, error, BadInput);
    return Ok;
}

int TagTool::Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    try {
        ToolOptions options;
        std::string error;
        if (!options.Parse(argc, argv, error))
            return Fail(err, "", error + " (try 'tagtool --help')", BadInput);
        // Cleared here so a tally from an earlier Run in the same process cannot fail this one
        // under --strict.
        g_LeftOut = LeftOutTally();
        const int status = RunCommand(options, out, err);
        // --strict: a load that left anything out fails once the work is done; the other
        // failures keep their own status. Differences are diff's answer, not a failure,
        // and may come from what a load left out.
        const bool answered =
            status == Ok || (options.command == ToolOptions::Command::Diff && status == Differ);
        // Example: diff with --strict that found differences (Differ) while its loads left 2
        // elements out returns LeftOut with "the load left 2 elements out of the tree". A command
        // that failed keeps its own status.
        if (options.strict && answered && g_LeftOut.count > 0)
            return Fail(err, g_LeftOut.firstSubject,
                        "the load left " + std::to_string(g_LeftOut.count) +
                            (g_LeftOut.count == 1 ? " element" : " elements") +
                            " out of the tree (--strict; 'tagtool info' lists them)",
                        LeftOut);
        return status;
    } catch (const std::bad_alloc&) {
        return Fail(err, "", "out of memory", BadInput);
    } catch (const std::exception& e) {
        return Fail(err, "", e.what(), BadInput);
    }
}
