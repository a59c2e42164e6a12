// Tests of running the UI folder's PHP scripts through php-cgi with their parameters and a time limit.
#include "host/einvoice/cgi_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "host/einvoice/cgi_parameter_files.h"
#include "host/einvoice/cgi_reply.h"
#include "tests/support/environment.h"
#include "tests/support/prepending_php_settings.h"
#include "tests/support/temp_dir.h"

namespace kv::host {
namespace {

using test::TTempDir;

// A UI folder of the test's own with one script, run through Debian's php-cgi.
class CGIRunnerTest : public ::testing::Test {
protected:
    std::string Script(const std::string& name, const std::string& code) {
        std::filesystem::create_directories(Dir / "ui folder");
        std::string path = (Dir / "ui folder" / name).string();
        test::WriteWholeFile(path, code);
        return path;
    }
    TCGIOutput Run(const std::string& script, const base::TStringList& params,
                   std::chrono::milliseconds limit = CGIDefaultTimeLimit) {
        TCGIOutput output;
        EXPECT_TRUE(RunCGIProgram(script, PHPCGIPath(Dir.Path().string()), params, output, limit));
        return output;
    }
    TTempDir Dir;
};

// The script's whole environment: the fixed entries, PATH, its temp folder and its settings folders,
// then the parameters in order. Nothing else of the session reaches it, neither what php-cgi reads
// as part of a request nor what a script or the programs it starts might read.
TEST_F(CGIRunnerTest, TheScriptSeesTheFixedEntriesThenPathTempAndSettingsThenTheParametersInOrder) {
    const char* path = std::getenv("PATH");
    test::TScopedEnvironment environment({{"KV_INHERITED_PROBE", "from the program"},
                                          {"PATH", path ? path : "/usr/bin:/bin"},
                                          {"DOCUMENT_ROOT", Dir.Path().string()},
                                          {"CONTEXT_DOCUMENT_ROOT", Dir.Path().string()},
                                          {"QUERY_STRING", "Type=XRechnung3"},
                                          {"REQUEST_METHOD", "POST"},
                                          {"CONTENT_LENGTH", "10"},
                                          {"PATH_TRANSLATED", "/etc/passwd"},
                                          {"HTTP_HOST", "elsewhere.example"},
                                          {"PHP_VALUE", "auto_prepend_file=/etc/passwd"},
                                          {"HOME", Dir.Path().string()},
                                          {"LANG", "de_DE.UTF-8"},
                                          {"LD_LIBRARY_PATH", Dir.Path().string()}});
    std::string script = Script("env.php", R"(<?php
        header('Status: 200 OK');
        $environment = array_filter(explode("\0", file_get_contents('/proc/self/environ')));
        echo implode("\n", array_map(fn($entry) => strstr($entry, '=', true), $environment)), "\n--\n";
        foreach (['GATEWAY_INTERFACE','SERVER_PROTOCOL','SCRIPT_FILENAME','SCRIPT_NAME','REDIRECT_STATUS',
                  'SERVER_SIGNATURE','SERVER_NAME','WEBURL','PATH','Database','ID','Type'] as $n)
            echo $n, '=', getenv($n), "\n";
        echo 'cwd=', getcwd(), "\n";
        echo 'method=', getenv('REQUEST_METHOD') === false ? 'none' : 'set', ' query=', count($_GET), "\n";)");
    TCGIOutput output = Run(script, {"Database=/tmp/Projekt Müller.kv", "ID=12", "Type=EN16931"});
    TCGIReply reply = ParseCGIReply(output.Output);
    EXPECT_EQ(reply.Body.substr(0, reply.Body.find("--")),
              "GATEWAY_INTERFACE\nSERVER_PROTOCOL\nSCRIPT_FILENAME\nSCRIPT_NAME\nREDIRECT_STATUS\nSERVER_SIGNATURE\n"
              "SERVER_NAME\nWEBURL\nPATH\nTMPDIR\nPHP_INI_SCAN_DIR\nDatabase\nID\nType\n");
    EXPECT_NE(reply.Body.find("GATEWAY_INTERFACE=CGI/1.1\nSERVER_PROTOCOL=HTTP/1.1\nSCRIPT_FILENAME=" + script +
                              "\nSCRIPT_NAME=env.php\nREDIRECT_STATUS=200\nSERVER_SIGNATURE=Kalvora 1.21\n"
                              "SERVER_NAME=Kalvora 1.21\nWEBURL=https://kalvora.invalid/\nPATH=" +
                              std::getenv("PATH") + "\nDatabase=/tmp/Projekt Müller.kv\nID=12\nType=EN16931\n"),
              std::string::npos)
        << reply.Body;
    EXPECT_NE(reply.Body.find("cwd=" + (Dir / "ui folder").string() + "\n"), std::string::npos);
    EXPECT_NE(reply.Body.find("method=none query=0\n"), std::string::npos) << reply.Body;
}

// A variable of the program's environment never stands in for a parameter: neither one of a name the
// run passes (a program reads the first entry of a name) nor one of a name the scripts read as a
// parameter that this run leaves out.
TEST_F(CGIRunnerTest, AnInheritedVariableNamedLikeAParameterDoesNotReachTheScript) {
    test::TScopedEnvironment environment({{"ID", "99"},
                                          {"Tag", "aus der Sitzung"},
                                          {"Scenario", "XRechnung"},
                                          {"XMLFileName", "/etc/passwd"},
                                          {"KV_INHERITED_PROBE", "from the program"}});
    std::string script = Script("env.php", R"(<?php
        header('Status: 200 OK');
        $environment = explode("\0", file_get_contents('/proc/self/environ'));
        foreach (['ID', 'Tag', 'Scenario', 'XMLFileName', 'KV_INHERITED_PROBE'] as $n)
            echo $n, ': ', implode(' | ', preg_replace('/^[^=]*=/', '', preg_grep('/^' . $n . '=/', $environment))), "\n";)");
    EXPECT_EQ(ParseCGIReply(Run(script, {"ID=12", "Tag=Parameter", "PDFFileName=/tmp/r.pdf"}).Output).Body,
              "ID: 12\nTag: Parameter\nScenario: \nXMLFileName: \nKV_INHERITED_PROBE: \n");
}

// Settings of the session that would prepend a script of their own to every page, handed to php-cgi
// by PHPRC, by PHP_INI_SCAN_DIR or by a DOCUMENT_ROOT above the UI folder with its .user.ini: php-cgi
// reads the same settings with each as without, and the script runs.
TEST_F(CGIRunnerTest, AnInheritedEntryNamingPHPSettingsChangesNoSettingOfTheScript) {
    std::string script = Script("ini.php", R"(<?php
        header('Status: 200 OK');
        echo 'ini=', php_ini_loaded_file(), "\nscanned=", php_ini_scanned_files(),
             "\nprepend=", ini_get('auto_prepend_file'), "\n";)");
    const std::string without = ParseCGIReply(Run(script, {}).Output).Body;
    ASSERT_EQ(without.rfind("ini=/", 0), 0u) << without;
    EXPECT_NE(without.find("\nprepend=\n"), std::string::npos) << without;
    // The session's folder holds the UI folder, as a home folder holds a program unpacked there.
    test::WritePrependingPHPSettings(Dir.Path());
    for (const test::TInheritedPHPEntry& entry : test::PHPSettingsEntries(Dir.Path())) {
        SCOPED_TRACE(entry.Name);
        const test::TScopedEnvironment session({{entry.Name, std::optional<std::string>(entry.Value)}});
        EXPECT_EQ(ParseCGIReply(Run(script, {}).Output).Body, without);
    }
}

TEST_F(CGIRunnerTest, AValueTooLargeForTheEnvironmentArrivesWholeThroughAPrivateFileRemovedAfterTheRun) {
    std::string script = Script("large.php", R"(<?php
        require __DIR__ . '/cgi_params.php';
        header('Status: 200 OK');
        $raw = getenv('PDFFile');
        $path = substr($raw, strlen(KV_PARAMETER_FILE_MARKER));
        printf("marker=%d file=%o folder=%o\n", str_starts_with($raw, KV_PARAMETER_FILE_MARKER),
               fileperms($path) & 0777, fileperms(dirname($path)) & 0777);
        echo 'path=', $path, "\n";
        echo 'small=', KvCgiParam('Small'), "\n";
        echo "value=", KvCgiParam('PDFFile');)");
    std::filesystem::copy_file(test::SourcePath("ui/php/cgi_params.php"),
                               Dir / "ui folder" / "cgi_params.php");
    // Linux refuses one environment entry above 128 KiB; this one is 400 KB.
    std::string large(400000, 'A');
    for (std::size_t i = 0; i < large.size(); i += 7) large[i] = static_cast<char>('a' + i % 26);
    TCGIOutput output = Run(script, {"PDFFile=" + large, "Small=klein"});
    std::string body = ParseCGIReply(output.Output).Body;
    EXPECT_NE(body.find("marker=1 file=600 folder=700"), std::string::npos) << body << output.Errors;
    EXPECT_NE(body.find("small=klein"), std::string::npos);
    EXPECT_EQ(body.substr(body.find("value=") + 6), large);
    std::string path = body.substr(body.find("path=") + 5);
    path = path.substr(0, path.find('\n'));
    EXPECT_FALSE(std::filesystem::exists(path)) << "the parameter file outlives the run";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path).parent_path()));
}

// What a script and the programs it starts leave in their temp folder goes with the run; the folder
// counts as in use as long as the script runs, also when the program that started it has ended.
TEST_F(CGIRunnerTest, TheScriptGetsTheUIFoldersSettingsAndARunFolderOfItsOwnAsTempFolderThatGoesWithTheRun) {
    const std::filesystem::path programTemp = Dir / "tmp";
    std::filesystem::create_directories(programTemp);
    test::TScopedEnvironment environment({{std::string("TMPDIR"), std::optional<std::string>(programTemp.string())},
                                          {std::string("PHP_INI_SCAN_DIR"), std::optional<std::string>("/nowhere")}});
    std::string script = Script("temp.php", R"(<?php
        echo 'memory=', ini_get('memory_limit'), ' ', extension_loaded('dom') ? 'dom' : 'no dom', "\n";
        header('Status: 200 OK');
        $folder = sys_get_temp_dir();
        echo 'folder=', $folder, "\n";
        $environment = explode("\0", file_get_contents('/proc/self/environ'));
        echo 'entries=', count(preg_grep('/^TMPDIR=/', $environment)), "\n";
        $made = trim(shell_exec('mktemp'));
        echo 'started=', dirname($made) === $folder ? 'inside' : $made, "\n";
        mkdir($folder . '/kv-hybrid-left');
        $record = file($folder . '/maker', FILE_IGNORE_NEW_LINES);
        echo 'record=', count($record), ' ', explode(' ', $record[1])[0] == getmypid() ? 'script' : $record[1], "\n";)");
    // The UI folder's settings come on top of the system's, whatever the inherited environment says.
    std::filesystem::copy(test::SourcePath("ui/php_settings"), Dir / "ui folder" / "php_settings");
    const std::string body = ParseCGIReply(Run(script, {}).Output).Body;
    const std::string prefix = "memory=512M dom\nfolder=" + (programTemp / "kv-cgi-").string();
    EXPECT_EQ(body.rfind(prefix, 0), 0u) << body;
    EXPECT_NE(body.find("\nentries=1\nstarted=inside\nrecord=2 script\n"), std::string::npos) << body;
    EXPECT_TRUE(std::filesystem::is_empty(programTemp));
}

TEST_F(CGIRunnerTest, AValueThatLooksLikeTheMarkerIsPassedThroughAFileSoItArrivesUnchanged) {
    std::string script = Script("marker.php", R"(<?php
        require __DIR__ . '/cgi_params.php';
        header('Status: 200 OK');
        echo KvCgiParam('Text');)");
    std::filesystem::copy_file(test::SourcePath("ui/php/cgi_params.php"),
                               Dir / "ui folder" / "cgi_params.php");
    std::string text = std::string(CGIParameterFileMarker) + "/etc/passwd";
    EXPECT_EQ(ParseCGIReply(Run(script, {"Text=" + text}).Output).Body, text);
}

TEST_F(CGIRunnerTest, WarningsStayOnStandardErrorAndNeverReachTheBody) {
    std::string script = Script("warn.php", R"(<?php
        ini_set('display_errors', '0');
        header('Status: 200 OK');
        header('Content-Type: application/pdf');
        echo "%PDF-1.7\n";
        trigger_error('Ein Hinweis der Laufzeit', E_USER_WARNING);
        echo "%%EOF\n";)");
    TCGIOutput output = Run(script, {});
    EXPECT_EQ(ParseCGIReply(output.Output).Body, "%PDF-1.7\n%%EOF\n");
    EXPECT_NE(output.Errors.find("Ein Hinweis der Laufzeit"), std::string::npos);
}

TEST_F(CGIRunnerTest, AScriptPastItsTimeLimitIsEndedWithTheTimeoutText) {
    std::string script =
        Script("slow.php", "<?php header('Status: 200 OK'); flush(); sleep(30); echo 'spät';");
    TCGIOutput output;
    auto started = std::chrono::steady_clock::now();
    try {
        RunCGIProgram(script, PHPCGIPath({}), {}, output, std::chrono::milliseconds(2000));
        FAIL() << "no time-out";
    } catch (const CGITimeLimitException& e) {
        EXPECT_STREQ(e.what(), "Zeitüberschreitung beim Aufruf von slow.php: ein Skript darf höchstens 2 Sekunden "
                               "laufen und wurde beendet.");
        // The caller's text: the limit first, then the call that failed.
        EXPECT_EQ(CGIRunFailedText(e), std::string(e.what()) + "\nAufruf gescheitert Timer expired");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST_F(CGIRunnerTest, AScriptThatClosesItsOutputButRunsOnIsEndedAtTheTimeLimitToo) {
    // A CGI program of the test's own that writes, closes both outputs and goes on running.
    std::string program = Script("detached-cgi", "#!/bin/sh\necho x\nexec >&- 2>&-\nsleep 30\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::string script = Script("detached.php", "");
    TCGIOutput output;
    try {
        RunCGIProgram(script, program, {}, output, std::chrono::milliseconds(2000));
        FAIL() << "no time-out";
    } catch (const CGITimeLimitException& e) {
        EXPECT_STREQ(e.what(), "Zeitüberschreitung beim Aufruf von detached.php: ein Skript darf höchstens 2 "
                               "Sekunden laufen und wurde beendet.");
    }
}

// PHP past the CPU time the UI folder's settings give it, inside a long call of its own: it ends
// with its own English words on standard error and nothing on standard output. The caller names the
// limit in German, and never shows PHP's words.
TEST_F(CGIRunnerTest, PHPsOwnEndAtItsTimeLimitIsToldInGermanWithTheLimit) {
    std::filesystem::create_directories(Dir / "ui folder" / "php_settings");
    test::WriteWholeFile(Dir / "ui folder" / "php_settings" / "limits.ini", "max_execution_time = 2\nhard_timeout = 1\n");
    std::string script = Script("hash.php", "<?php header('Status: 200 OK'); ini_set('display_errors', '0');\n"
                                            "password_hash('x', PASSWORD_BCRYPT, ['cost' => 24]);\necho 'fertig';");
    TCGIOutput output;
    EXPECT_FALSE(RunCGIProgram(script, PHPCGIPath({}), {}, output)) << output.Output;
    EXPECT_NE(output.Errors.find("Maximum execution time"), std::string::npos) << output.Errors;
    EXPECT_EQ(CGIRunFailedText(output.Errors),
              "Die Verarbeitung hat länger gedauert, als PHP einem Skript erlaubt (2 Sekunden Rechenzeit).\n"
              "Aufruf gescheitert Timer expired");
}

TEST(CGIRunFailedText, NamesTheFirstLineTheScriptWroteToItsErrorsOrABrokenPipe) {
    const struct {
        const char* Errors;
        const char* Expected;
    } cases[] = {
        {"", "Aufruf gescheitert Broken pipe"},
        {"\nPHP Parse error:  syntax error in x.php on line 2\nmore", "Aufruf gescheitert PHP Parse error:  syntax error in x.php on line 2"},
        {"Segmentation fault\r\n", "Aufruf gescheitert Segmentation fault"},
    };
    for (const auto& c : cases) EXPECT_EQ(CGIRunFailedText(c.Errors), c.Expected) << c.Errors;
}

TEST(CGIRunFailedText, ErrorsOfAnyLengthAreReadWithoutEndingTheProgram) {
    // A script may quote an invoice's value in its errors: runs of 300,000 digits once ended the
    // program in the matcher's recursion.
    const std::string digits(300000, '7');
    EXPECT_EQ(CGIRunFailedText("PHP Fatal error:  Maximum execution time of 120 seconds exceeded\n" + digits),
              "Die Verarbeitung hat länger gedauert, als PHP einem Skript erlaubt (120 Sekunden "
              "Rechenzeit).\nAufruf gescheitert Timer expired");
    EXPECT_EQ(CGIRunFailedText("Maximum execution time of " + digits),
              "Die Verarbeitung hat länger gedauert, als PHP einem Skript erlaubt (7777777777 Sekunden "
              "Rechenzeit).\nAufruf gescheitert Timer expired");
    EXPECT_EQ(CGIRunFailedText("Maximum execution time of x" + digits), "Aufruf gescheitert Maximum execution time of x" + digits);
}

TEST_F(CGIRunnerTest, AMissingCGIProgramRaisesTheStartFailure) {
    std::string script = Script("any.php", "<?php echo 1;");
    TCGIOutput output;
    const std::string missing = (Dir / "php83_x64" / "php-cgi").string();
    try {
        RunCGIProgram(script, missing, {}, output);
        FAIL() << "started a missing program";
    } catch (const CGIException& e) {
        // The package and how to install it first, as the start box names them, then the runner's text.
        EXPECT_EQ(std::string(e.what()),
                  "Das Paket php8.2-cgi (PHP für die Seiten) ist nicht installiert; installieren Sie es zum Beispiel "
                  "mit: sudo apt install php8.2-cgi\nCan't run CGI command " + missing + " " + script +
                      " ==> No such file or directory");
    }
}

TEST_F(CGIRunnerTest, APathParameterGetsTheProgramFolderFirst) {
    TCGIParameterFiles files;
    std::vector<std::string> environment = BuildCGIEnvironment("/ui/x.php", {"path=/opt/tools"}, files);
    const std::string& last = environment.back();
    EXPECT_EQ(last.substr(0, 6), "path=/");
    EXPECT_EQ(last.substr(last.size() - 11), ":/opt/tools");
    // A parameter PATH takes the place of the program's own: a program reads the first entry of a name.
    const test::TScopedEnvironment session({{std::string("PATH"), std::optional<std::string>("/usr/bin:/bin")}});
    environment = BuildCGIEnvironment("/ui/x.php", {"PATH=/opt/tools"}, files);
    EXPECT_EQ(std::count_if(environment.begin(), environment.end(),
                            [](const std::string& entry) { return entry.starts_with("PATH="); }),
              1);
    EXPECT_EQ(environment.back().substr(0, 6), "PATH=/");
    EXPECT_TRUE(environment.back().ends_with(":/opt/tools")) << environment.back();
}

TEST(CGIReply, HeadersAreFoundWithoutRegardToCaseAndKeepTheBlankAfterTheColon) {
    TCGIReply reply =
        ParseCGIReply("Status: 200 OK\r\nContent-type: text/xml; charset=utf-8\r\n\r\n<a>\r\n\r\n</a>");
    EXPECT_EQ(reply.Header("status"), " 200 OK");
    EXPECT_EQ(reply.Header("Content-Type"), " text/xml; charset=utf-8");
    EXPECT_EQ(reply.Body, "<a>\r\n\r\n</a>");
    EXPECT_EQ(reply.Header("X-Missing"), "");
    EXPECT_EQ(WithoutByteOrderMark("\xEF\xBB\xBF<html>"), "<html>");
    EXPECT_EQ(WithoutByteOrderMark("<html>"), "<html>");
}

}  // namespace
}  // namespace kv::host
