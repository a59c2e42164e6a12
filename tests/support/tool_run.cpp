// Runs of the command-line tools with their output.
#include "tests/support/tool_run.h"

#include <sys/wait.h>

#include <cstdio>

#include "tests/support/temp_dir.h"

namespace kv::test {

// Runs a tool through the shell, taking standard output from a pipe and standard error from a file
// in a folder that lasts for this call only.
TToolRun RunTool(const std::string& tool, const std::string& arguments) {
    TToolRun run;
    TTempDir errorFolder;
    const std::string errorFile = (errorFolder / "stderr.txt").string();
    std::string command = "'" + tool + "' " + arguments + " 2>'" + errorFile + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.Output.append(buffer, n);
    // pclose waits for the shell to end, so the error file is read afterwards.
    int status = pclose(pipe);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Errors = ReadWholeFile(errorFile);
    return run;
}

}  // namespace kv::test
