<?php
// Shows an e-invoice (CII XML or hybrid PDF) as a readable German invoice in HTML.
// Parameters (CGI environment): XMLFileName or PDFFileName, Version.
require_once __DIR__ . '/einvoice_rules/invoice_source.php';
require_once __DIR__ . '/einvoice_rules/invoice_view.php';

KvQuietErrors();
$title = 'Visualisierung';
KvAnswerFatalErrors(static fn(string $m) => KvSendHtml(KvHtmlPage($title, '<h1>' . KvHtml($title) . '</h1><p class="bad">' . KvHtml($m) . '</p>')));
try {
    $source = KvInvoiceSource::FromParameters();
    $doc = $source->Parse();
    // The reason is the checks' first finding for the file.
    if ($doc === null) {
        throw new InvalidArgumentException(KV_NO_INVOICE . $source->findings[0]->text);
    }
    if ($doc->doctype !== null) {
        throw new InvalidArgumentException(KV_NO_INVOICE . KV_DOCTYPE_REFUSED);
    }
    if (!KvInvoiceSource::IsCiiInvoice($doc)) {
        throw new InvalidArgumentException(KV_NO_INVOICE . KV_NOT_CII);
    }
    KvSendHtml((new KvInvoiceView($doc))->Html($source->fileName));
} catch (Throwable $e) {
    KvSendHtml(KvHtmlPage($title, '<h1>' . KvHtml($title) . '</h1><p class="bad">' . KvHtml($e->getMessage()) . '</p>'));
}
