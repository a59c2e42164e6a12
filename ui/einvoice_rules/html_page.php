<?php
// Pieces every HTML page of the e-invoice scripts shares: escaping, the page frame with scripts
// switched off, and the CGI reply.

// Escapes outside text for HTML. The phrase the host once looked for to tell a passed validation
// is also broken up, so that no invoice text can ever spell it in a report's bytes.
function KvHtml(?string $text): string
{
    $escaped = htmlspecialchars((string) $text, ENT_QUOTES | ENT_SUBSTITUTE | ENT_HTML5, 'UTF-8');
    return preg_replace('/(validation)(\s+)(passed)/i', '$1&#32;$3', $escaped);
}

// A self-contained page: it is shown without a base address, and no script may run in it.
function KvHtmlPage(string $title, string $body, string $style = ''): string
{
    return "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\">"
        . "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; img-src data:\">"
        . '<title>' . KvHtml($title) . '</title><style>'
        . 'body{font-family:"Segoe UI",Arial,sans-serif;font-size:14px;margin:20px;color:#222}'
        . 'table{border-collapse:collapse;margin:8px 0}th,td{border:1px solid #ccc;padding:4px 8px;text-align:left;vertical-align:top}'
        . 'th{background:#f0f0f0}.ok{color:#1a7f37}.bad{color:#b42318}.num{text-align:right;white-space:nowrap}'
        . $style . '</style></head><body>' . $body . "</body></html>\n";
}

// Sends the page as the CGI reply (php-cgi writes the header lines, an empty line, the body).
// Extra headers as name => value.
function KvSendHtml(string $html, array $headers = []): void
{
    header('Status: 200 OK');
    header('Content-Type: text/html; charset=utf-8');
    foreach ($headers as $name => $value) {
        header("$name: $value");
    }
    echo $html;
}

// Scripts must write nothing to standard error: the host reads both streams as one reply.
function KvQuietErrors(): void
{
    ini_set('display_errors', '0');
    ini_set('log_errors', '0');
    error_reporting(E_ALL);
}

// A script that runs out of memory or time ends with a fatal error, which php-cgi answers with an
// empty status 500. This answers with a German reason through $sendError instead. A little memory is
// held back for that answer and given up first.
function KvAnswerFatalErrors(Closure $sendError): void
{
    $reserve = str_repeat(' ', 1 << 20);
    register_shutdown_function(static function () use (&$reserve, $sendError): void {
        $reserve = null;
        $error = error_get_last();
        if ($error === null || !($error['type'] & (E_ERROR | E_CORE_ERROR | E_COMPILE_ERROR | E_USER_ERROR)) || headers_sent()) {
            return;
        }
        while (ob_get_level() > 0) {
            ob_end_clean();
        }
        header_remove();
        http_response_code(200);
        $message = $error['message'];
        if (str_contains($message, 'Allowed memory size')) {
            $sendError('Die Datei ist zu groß für die Verarbeitung: der Arbeitsspeicher von '
                . ini_get('memory_limit') . 'B, der der Prüfung zusteht, reicht nicht aus.');
        } elseif (str_contains($message, 'Maximum execution time')) {
            $sendError('Die Verarbeitung der Datei hat länger gedauert, als PHP einem Skript erlaubt ('
                . ini_get('max_execution_time') . ' Sekunden Rechenzeit).');
        } else {
            $sendError('Die Verarbeitung ist mit einem internen Fehler abgebrochen.');
        }
    });
}
