<?php
// The HTML report of a validation: verdict, scenario, and one row per finding with its rule id,
// text and place in the invoice. "Validation passed" appears only for a passing verdict.
require_once __DIR__ . '/html_page.php';
require_once __DIR__ . '/validation.php';

function KvValidationReport(string $title, string $fileName, KvValidation $validation): string
{
    $body = '<h1>' . KvHtml($title) . '</h1><p>Datei: ' . KvHtml($fileName) . '</p>';
    if ($validation->scenario !== null) {
        $body .= '<p>Regelwerk: ' . KvHtml($validation->scenario->Title()) . '</p>';
    }
    $errors = $validation->ErrorCount();
    $body .= $validation->Passed()
        ? '<h2 class="ok">Validation passed</h2><p>Die Rechnung erfüllt alle geprüften Regeln.</p>'
        : '<h2 class="bad">Validation failed</h2><p>' . $errors . ' Fehler gefunden.</p>';
    if ($validation->findings !== []) {
        $body .= '<table><tr><th>Stufe</th><th>Regel</th><th>Beschreibung</th><th>Stelle</th></tr>';
        foreach ($validation->findings as $f) {
            $class = $f->isError() ? 'bad' : '';
            $body .= "<tr class=\"$class\"><td>" . KvHtml($f->flag) . '</td><td>' . KvHtml($f->id) . '</td><td>'
                . KvHtml($f->text) . '</td><td>' . KvHtml($f->location) . '</td></tr>';
        }
        $body .= '</table>';
    }
    return KvHtmlPage($title . ' – ' . $fileName, $body);
}

// The reply of a validator script: the report, and the verdict in a header the host decides by.
function KvSendValidationReport(string $title, string $fileName, KvValidation $validation): void
{
    KvSendHtml(KvValidationReport($title, $fileName, $validation),
        ['X-Kalvora-Verdict' => $validation->Passed() ? 'pass' : 'fail']);
}

// A validator that could not run says so, with a failing verdict.
function KvSendValidationError(string $title, string $message): void
{
    KvSendHtml(KvHtmlPage($title, '<h1>' . KvHtml($title) . '</h1><p class="bad">' . KvHtml($message) . '</p>'),
        ['X-Kalvora-Verdict' => 'fail']);
}
