#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "base/string_list.h"

namespace kv::host {

// Raised when the CGI program cannot be started, when its parameters cannot be handed over, and
// when a script runs past its time limit (CGITimeLimitException).
using base::Exception;
KV_DECLARE_EXCEPTION(CGIException, Exception);
KV_DECLARE_EXCEPTION(CGITimeLimitException, CGIException);

// "Kalvora 1.21": SERVER_SIGNATURE and SERVER_NAME of every run.
inline constexpr const char* CGIServerName = "Kalvora 1.21";

// A script that runs longer than this is ended (CGITimeLimitException). Five times what the check of
// the largest e-invoice the scripts accept (24 MB) takes on a busy machine, and longer than the CPU
// time php_settings/limits.ini gives a script, so that PHP's own limit, which the script answers in
// German, comes first.
inline constexpr std::chrono::milliseconds CGIDefaultTimeLimit{240000};

// The PHP CGI program: uiRootFolder + "php83_x64/php-cgi" when that is an executable file, else
// Debian's php-cgi found on PATH (empty when there is none).
std::string PHPCGIPath(const std::string& uiRootFolder);

// What one run of a script gave.
struct TCGIOutput {
    std::string Output;  // standard output: CGI header lines, an empty line, the body
    std::string Errors;  // standard error, kept apart so that no warning lands inside a body
};

// What a caller tells the user of a failed run: the caller's "Aufruf gescheitert " with the reason
// after it. A run that wrote nothing to standard output: the first line that is not empty of what
// the script wrote to standard error, or the system's text for a broken pipe when it wrote none;
// PHP's own words on its time limit give way to a German sentence naming the limit, put before. A
// run ended at the time limit: the exception's German text naming it, then the system's text for an
// expired timer.
std::string CGIRunFailedText(const std::string& errors);
std::string CGIRunFailedText(const CGITimeLimitException& timeLimit);

// Runs cgiProgram for scriptFile (a full path) with params ("Name=Value" lines, in list order) as
// CGI environment variables, in the script's folder, and collects what it writes. Blocks until the
// script has ended. Returns true when at least one byte arrived on standard output.
// Raises CGIException "Can't create CGI pipe ..." / "Can't run CGI command <program> <script> ==> ..."
// when it cannot be started (when the program is not there, a German sentence naming its package
// and the command that installs it stands before), and CGITimeLimitException after the time limit,
// the script (and whatever it started) then being killed. Parameter values too large for the
// environment travel through private files (cgi_parameter_files.h), removed when the run ends.
bool RunCGIProgram(const std::string& scriptFile, const std::string& cgiProgram,
                   const base::TStringList& params, TCGIOutput& output,
                   std::chrono::milliseconds timeLimit = CGIDefaultTimeLimit);

// The environment of a run, in order: the eight fixed CGI entries; PATH as the program has it (unless
// a parameter of that name is given); TMPDIR, a run folder of its own; PHP_INI_SCAN_DIR, the system's
// own settings folder and then the UI folder's php_settings beside the script; then one entry per
// parameter (a parameter named PATH in any letter case gets the program folder and ":" before its
// value). Nothing else of the program's own environment reaches the script: an entry set in the
// user's session never stands in for a parameter, and none changes php-cgi's settings or request
// (DOCUMENT_ROOT with a .user.ini, PHPRC, PHP_INI_SCAN_DIR, QUERY_STRING, ...). Large values are
// replaced through files (see above).
class TCGIParameterFiles;
std::vector<std::string> BuildCGIEnvironment(const std::string& scriptFile, const base::TStringList& params,
                                             TCGIParameterFiles& files);

// Every entry of the process environment, in the system's order; list is cleared first.
void GetEnvironmentList(base::TStringList& list);

}  // namespace kv::host
