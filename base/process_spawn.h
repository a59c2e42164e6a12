#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kv::base {

// Starts program with its arguments as one argv vector, never through a shell: a name without "/" is
// looked up on PATH. folder, when not empty, becomes the working folder. Returns the process id, or
// -1 when the program could not be started (errno tells why).
pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& folder = {});

// Runs program, waits for its end and returns what it wrote to standard output; empty when it could
// not be started or ended with a failure.
std::string RunAndCapture(const std::string& program, const std::vector<std::string>& arguments);

// As RunAndCapture, for a program that may hang: one still running after limit is killed, and the
// result is nullopt then.
std::optional<std::string> RunAndCapture(const std::string& program, const std::vector<std::string>& arguments,
                                         std::chrono::milliseconds limit);

// Collects the exit status of a process nobody waits for any more, so it leaves no zombie behind.
void ReapInBackground(pid_t process);

// The full path of an executable program: name itself when it holds a "/", else the first match on
// PATH; empty when there is none.
std::string FindProgram(const std::string& name);

}  // namespace kv::base
