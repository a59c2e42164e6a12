<?php
// Makes the e-invoice of one document: the CII XML (profile "EN16931" or "XRechnung3"), or, when the
// program hands over the document's printed PDF in PDFFile, the hybrid PDF/A-3 with the XML inside.
//
// Parameters (through php/cgi_params.php): Database (the project file, opened read-only), ID (the
// document's record number), Type (the profile), Generator, Version, PDFFile (Base64, hybrid only).
// Reply: Status 200 with text/xml or application/pdf, or a refusal status with a German text. An
// invoice the program's own rules refuse is never handed out: the reply then lists, in one go, every
// value to enter and the page and field where it is entered.

require_once __DIR__ . '/php/cgi_params.php';
require_once __DIR__ . '/php/document_source.php';
require_once __DIR__ . '/php/invoice_amounts.php';
require_once __DIR__ . '/php/cii_writer.php';
require_once __DIR__ . '/php/hybrid_pdf.php';
require_once __DIR__ . '/php/invoice_check.php';
require_once __DIR__ . '/php/entry_places.php';
require_once __DIR__ . '/php/tax_mismatch_entries.php';

const KV_INCOMPLETE = 'E-Rechnung unvollständig';

function KvCreateEInvoice(): void
{
    foreach (['bcmath' => 'php8.2-bcmath', 'dom' => 'php8.2-xml', 'sqlite3' => 'php8.2-sqlite3'] as $extension => $package) {
        if (!extension_loaded($extension)) {
            throw new KvDataError("Die PHP-Erweiterung $extension fehlt (Paket $package).");
        }
    }
    $profile = KvCgiParam('Type');
    if ($profile !== 'EN16931' && $profile !== 'XRechnung3') {
        throw new KvDataError("Unbekanntes E-Rechnungsprofil: $profile");
    }
    $xrechnung = $profile === 'XRechnung3';
    $source = KvDocumentSource::Load(KvCgiParam('Database'), KvCgiParam('ID'));
    $amounts = KvInvoiceAmounts::Compute($source);
    $mismatch = $amounts->MismatchWithStoredTotals($source);
    if ($mismatch !== '') {
        KvReplyRefused($mismatch);
        return;
    }
    $writer = new KvCiiWriter($source, $amounts, $xrechnung);
    $places = new KvEntryPlaces($source);
    $missing = array_merge(KvTaxMismatchEntries($amounts->taxMismatches, $places), $writer->Missing());
    $xml = $writer->Write();
    $problems = KvInvoiceCheck::Problems($xml, $xrechnung, $missing, $places);
    if ($problems !== []) {
        KvReplyRefused(KvRefusalText($problems, $places), 422, KV_INCOMPLETE);
        return;
    }

    $pdfBase64 = KvCgiParam('PDFFile');
    if ($pdfBase64 === '') {
        KvReplyOk('text/xml; charset=utf-8', $xml);
        return;
    }
    $pdf = base64_decode($pdfBase64, true);
    if ($pdf === false || strncmp($pdf, '%PDF-', 5) !== 0) {
        throw new KvDataError('Die übergebene PDF-Datei ist keine PDF-Datei.');
    }
    $hybrid = KvHybridPdf::Make($pdf, $xml, $xrechnung);
    KvReplyOk('application/pdf', $hybrid);
}

// Everything the e-invoice lacks, in one text. A finished document takes changes of its buyer or of
// itself only through a new draft, so its refusal leads there.
function KvRefusalText(array $problems, KvEntryPlaces $places): string
{
    $text = "Die E-Rechnung wurde nicht erstellt, weil Angaben fehlen oder nicht den Regeln der E-Rechnung entsprechen. "
        . "Bitte ergänzen oder ändern Sie:\n" . implode("\n", $problems);
    if (!$places->IsLocked()) {
        if (str_contains($text, $places->BuyerPrefix())) {
            $text .= "\nGeänderte Kundendaten übernimmt das Dokument, wenn Sie den Kunden im Dokument erneut auswählen.";
        }
        return $text;
    }
    $onlySellerSettings = array_filter($problems,
        static fn(string $line) => !str_contains($line, ': Meine Firma › ') || str_contains($line, $places->BuyerPrefix())) === [];
    return $onlySellerSettings ? $text : $text . "\n" . $places->LockedHint();
}

try {
    KvCreateEInvoice();
} catch (KvDataError | KvReplyError $e) {
    KvReplyRefused('Die E-Rechnung wurde nicht erstellt: ' . $e->getMessage());
} catch (Throwable $e) {
    error_log('zugferdcreate.php: ' . $e);
    KvReplyRefused('Die E-Rechnung wurde nicht erstellt: ' . $e->getMessage(), 500);
}
