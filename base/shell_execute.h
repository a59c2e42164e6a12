#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::base {

// No time limit for ShellExecuteAndWait.
constexpr std::uint32_t WaitForever = 0xFFFFFFFF;

// Starts a program with its arguments, or, when fileName is no program, opens it as a document or web
// address with the desktop's opener (the arguments are not passed on then). With viaAssociatedProgram
// the desktop's default program for the target's scheme or file type gets the target as its first
// argument. Web addresses are opened only for http, https and mailto; local documents must exist.
// True when the program or opener was started.
bool ShellExecuteFile(const std::string& fileName, const std::vector<std::string>& parameters = {},
                      const std::string& folder = {}, bool viaAssociatedProgram = false);
// Opens a document or web address as above; the target itself is never started as a program.
bool OpenDocument(const std::string& target, bool viaAssociatedProgram = false);

// Starts like ShellExecuteFile and hands out the process id.
bool ShellExecuteProcess(const std::string& fileName, const std::vector<std::string>& parameters,
                         const std::string& folder, pid_t& process);

// Starts like ShellExecuteFile and waits for the end of the process while the main thread goes on
// processing its messages (100 ms steps). False only when the start failed; the end of the process,
// the time-out, AbortShellExecuteWait and the end of the application all give true, the last three
// with the program possibly still running. Only one wait runs at a time: a wait started meanwhile
// takes the abort flag over.
bool ShellExecuteAndWait(const std::string& fileName, const std::vector<std::string>& parameters,
                         const std::string& folder = {}, std::uint32_t timeoutMs = WaitForever);

// Processes the main thread's messages for up to milliseconds; ends early on AbortShellExecuteWait or
// the end of the application. An abort stays set until the next ShellExecuteAndWait starts.
void WaitProcessingMessages(std::uint32_t milliseconds);
void AbortShellExecuteWait();

// The desktop's default program for the target's URL scheme or file type, as a full path; empty when
// there is none.
std::string GetAssociatedProgram(const std::string& target);

// Web addresses from outside may only be of these schemes: others could start local programs.
bool IsAllowedWebAddress(std::string_view target);

// The program that opens documents and web addresses (xdg-open); tests put a recorder in its place.
void SetDocumentOpener(std::string program);

}  // namespace kv::base
