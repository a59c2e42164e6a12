<?php
// Validates an e-invoice (CII XML or hybrid PDF) against the CII D16B schema, the EN 16931 rules
// and, for XRechnung invoices, the XRechnung rules; replies with an HTML report.
// Parameters (CGI environment): XMLFileName or PDFFileName, Version, BaseDirectory (unused: the
// check keeps nothing between runs), Scenario ("XRechnung" forces the XRechnung rules).
require_once __DIR__ . '/einvoice_rules/validation_report.php';

KvQuietErrors();
$title = 'KoSIT Validator';
KvAnswerFatalErrors(static fn(string $m) => KvSendValidationError($title, 'Die Prüfung konnte nicht ausgeführt werden: ' . $m));
try {
    $source = KvInvoiceSource::FromParameters();
    $validation = KvValidation::Full($source, strcasecmp((string) getenv('Scenario'), 'XRechnung') === 0);
    KvSendValidationReport($title, $source->fileName, $validation);
} catch (Throwable $e) {
    KvSendValidationError($title, 'Die Prüfung konnte nicht ausgeführt werden: ' . $e->getMessage());
}
