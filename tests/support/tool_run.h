#pragma once

#include <string>

namespace kv::test {

// One run of a command-line tool with its standard output and standard error.
struct TToolRun {
    int ExitCode = -1;  // a tool ended by a signal shows as -1, or as the shell's 128 + signal number
    std::string Output;
    std::string Errors;
    // The first line, and what follows the first empty line (kv-request's reply body).
    std::string Status() const { return Output.substr(0, Output.find('\n')); }
    std::string Body() const {
        std::size_t at = Output.find("\n\n");
        return at == std::string::npos ? std::string() : Output.substr(at + 2);
    }
};

// Runs tool with arguments, written as for a POSIX shell (the caller quotes them).
TToolRun RunTool(const std::string& tool, const std::string& arguments);

}  // namespace kv::test
