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
    if ($doc !== null && $doc->doctype !== null) {
        throw new InvalidArgumentException('Die XML-Daten enthalten eine DOCTYPE-Deklaration und werden nicht gelesen.');
    }
    if ($doc === null || $doc->documentElement->namespaceURI !== KvRuleContext::NAMESPACES['rsm']
        || $doc->documentElement->localName !== 'CrossIndustryInvoice') {
        $reason = $source->findings === [] ? 'keine CII-Rechnung (CrossIndustryInvoice)' : $source->findings[0]->text;
        throw new InvalidArgumentException(KV_NO_INVOICE . $reason);
    }
    KvSendHtml((new KvInvoiceView($doc))->Html($source->fileName));
} catch (Throwable $e) {
    KvSendHtml(KvHtmlPage($title, '<h1>' . KvHtml($title) . '</h1><p class="bad">' . KvHtml($e->getMessage()) . '</p>'));
}
