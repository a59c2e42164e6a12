<?php
// Validates an e-invoice (CII XML or hybrid PDF) against the UN/CEFACT CII D16B schema alone;
// replies with an HTML report. Parameters (CGI environment): XMLFileName or PDFFileName, Version.
require_once __DIR__ . '/einvoice_rules/validation_report.php';

KvQuietErrors();
$title = 'XSD Validator';
KvAnswerFatalErrors(static fn(string $m) => KvSendValidationError($title, 'Die Prüfung konnte nicht ausgeführt werden: ' . $m));
try {
    $source = KvInvoiceSource::FromParameters();
    KvSendValidationReport($title, $source->fileName, KvValidation::SchemaOnly($source));
} catch (Throwable $e) {
    KvSendValidationError($title, 'Die Prüfung konnte nicht ausgeführt werden: ' . $e->getMessage());
}
