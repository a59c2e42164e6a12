<?php
// Parameters and replies of a script run by the program through PHP CGI.
//
// The program hands every parameter over as an environment variable. A value too large for the
// environment arrives as KV_PARAMETER_FILE_MARKER followed by the path of a private file that the
// program removes after the run; every script reads its parameters through KvCgiParam, so it never
// has to know which road a value took.

const KV_PARAMETER_FILE_MARKER = '@@KV-PARAMETER-FILE@@';

// Nothing may reach the reply body but the reply itself; warnings go to standard error, which the
// program keeps apart.
ini_set('display_errors', '0');
ini_set('html_errors', '0');

class KvReplyError extends Exception
{
}

// The value of the parameter name; '' when it was not given. Raises KvReplyError when a file named
// by the marker cannot be read.
function KvCgiParam(string $name): string
{
    $value = getenv($name);
    if ($value === false) {
        return '';
    }
    if (strncmp($value, KV_PARAMETER_FILE_MARKER, strlen(KV_PARAMETER_FILE_MARKER)) !== 0) {
        return $value;
    }
    $path = substr($value, strlen(KV_PARAMETER_FILE_MARKER));
    $data = is_file($path) ? file_get_contents($path) : false;
    if ($data === false) {
        throw new KvReplyError("Der Parameter $name konnte nicht gelesen werden.");
    }
    return $data;
}

// A successful reply: an explicit Status line (php-cgi writes none for 200 on its own).
function KvReplyOk(string $contentType, string $body): void
{
    header('Status: 200 OK');
    header('Content-Type: ' . $contentType);
    echo $body;
}

// A refusal: a status without 200, its reason phrase in German (the program shows the status value
// before the body), and a plain German text that starts with a line break.
function KvReplyRefused(string $message, int $status = 422, string $reason = ''): void
{
    $reasons = [422 => 'E-Rechnung nicht erstellt', 500 => 'Interner Fehler'];
    header('Status: ' . $status . ' ' . ($reason !== '' ? $reason : ($reasons[$status] ?? 'Fehler')));
    header('Content-Type: text/plain; charset=utf-8');
    echo "\n" . $message;
}
