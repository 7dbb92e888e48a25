#pragma once

#include <iosfwd>
#include <string>

// The tagtool program: reads the command line, runs the command and maps the outcome to
// the exit status (0 success, 1 a reference not found, 2 bad input or usage).
class TagTool {
public:
    enum Status { Ok = 0, NotFound = 1, BadInput = 2 };

    // Runs one command line; never throws.
    static int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
    // Writes "tagtool: subject: reason" as one line to err and returns status.
    static int Fail(std::ostream& err, const std::string& subject, const std::string& reason,
                    int status);
};
