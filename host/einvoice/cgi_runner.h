#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "base/string_list.h"

namespace kv::host {

// Raised when the CGI program cannot be started, when its parameters cannot be handed over, and
// when a script runs past its time limit.
using base::Exception;
KV_DECLARE_EXCEPTION(CGIException, Exception);

// "Kalvora 1.21": SERVER_SIGNATURE and SERVER_NAME of every run.
inline constexpr const char* CGIServerName = "Kalvora 1.21";

// A script that runs longer than this is ended with "Zeitüberschreitung beim Aufruf von <script>".
inline constexpr std::chrono::milliseconds CGIDefaultTimeLimit{60000};

// The PHP CGI program: uiRootFolder + "php83_x64/php-cgi" when that is an executable file, else
// Debian's php-cgi found on PATH (empty when there is none).
std::string PHPCGIPath(const std::string& uiRootFolder);

// What one run of a script gave.
struct TCGIOutput {
    std::string Output;  // standard output: CGI header lines, an empty line, the body
    std::string Errors;  // standard error, kept apart so that no warning lands inside a body
};

// Runs cgiProgram for scriptFile (a full path) with params ("Name=Value" lines, in list order) as
// CGI environment variables, in the script's folder, and collects what it writes. Blocks until the
// script has ended. Returns true when at least one byte arrived on standard output.
// Raises CGIException "Can't create CGI pipe ..." / "Can't run CGI command <program> <script> ==> ..."
// when it cannot be started, and "Zeitüberschreitung beim Aufruf von <script name>" after the time
// limit, the script (and whatever it started) then being killed. Parameter values too large for the
// environment travel through private files (cgi_parameter_files.h), removed when the run ends.
bool RunCGIProgram(const std::string& scriptFile, const std::string& cgiProgram,
                   const base::TStringList& params, TCGIOutput& output,
                   std::chrono::milliseconds timeLimit = CGIDefaultTimeLimit);

// The environment of a run, in order: the eight fixed CGI entries, the program's own environment,
// then one entry per parameter (a parameter named PATH in any letter case gets the program folder
// and ":" before its value). Large values are replaced through files (see above).
class TCGIParameterFiles;
std::vector<std::string> BuildCGIEnvironment(const std::string& scriptFile, const base::TStringList& params,
                                             TCGIParameterFiles& files);

// Every entry of the process environment, in the system's order; list is cleared first.
void GetEnvironmentList(base::TStringList& list);

}  // namespace kv::host
