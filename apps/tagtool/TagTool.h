#pragma once

#include <cstdio>
#include <functional>
#include <iosfwd>
#include <string>

class LoadReport;

// The tagtool program: reads the command line, runs the command and maps the outcome to
// the exit status (0 success, 1 a reference not found or sources differ, 2 bad input or
// usage, 3 with --strict: the command succeeded but a load left something out).
class TagTool {
public:
    enum Status { Ok = 0, NotFound = 1, Differ = 1, BadInput = 2, LeftOut = 3 };

    // Runs one command line; never throws.
    static int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
    // text on one line, cut to 300 bytes (with "...") so that a message line stays
    // readable when a file name or reference is absurdly long.
    static std::string Capped(const std::string& text);
    // Writes "tagtool: subject: reason" as one line to err and returns status.
    static int Fail(std::ostream& err, const std::string& subject, const std::string& reason,
                    int status);
    // Counts what a load of subject left out, for --strict; each Run starts from nothing.
    static void NoteLeftOut(const std::string& subject, const LoadReport& report);
    // Writes the file at path through a ReplacingFile (fill writes into it, a short write
    // is caught at the end): Ok, or BadInput after Fail says why; the file at path is
    // then as it was.
    static int WriteFile(const std::string& path, std::ostream& err,
                         const std::function<void(std::FILE*)>& fill);
};
