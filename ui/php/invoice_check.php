<?php
// The last step before an e-invoice leaves: the program's own EN 16931 rules (and the XRechnung
// rules for that profile) over the XML just written. What they refuse comes back as German lines
// that name the field to fill in on the settings or buyer page, with the rule ids in brackets.

require_once __DIR__ . '/../einvoice_rules/validation.php';

// What the user enters where, by rule id. Rules that ask for the same entry share one line.
const KV_RULE_ADVICE = [
    'BR-CO-26' => 'die USt-IdNr. oder die Steuernummer Ihrer Firma (Einstellungen, Firmendaten)',
    'BR-S-02' => 'die USt-IdNr. oder die Steuernummer Ihrer Firma (Einstellungen, Firmendaten)',
    'BR-Z-02' => 'die USt-IdNr. oder die Steuernummer Ihrer Firma (Einstellungen, Firmendaten)',
    'BR-E-02' => 'die USt-IdNr. oder die Steuernummer Ihrer Firma (Einstellungen, Firmendaten)',
    'BR-AF-02' => 'die USt-IdNr. oder die Steuernummer Ihrer Firma (Einstellungen, Firmendaten)',
    'BR-AG-02' => 'die USt-IdNr. oder die Steuernummer Ihrer Firma (Einstellungen, Firmendaten)',
    'BR-DE-16' => 'die USt-IdNr. oder die Steuernummer Ihrer Firma (Einstellungen, Firmendaten)',
    'BR-AE-02' => 'bei Reverse Charge (Steuerkategorie AE) die USt-IdNr. des Kunden (Kundendaten, Steuer-ID) '
        . 'und die USt-IdNr. oder Steuernummer Ihrer Firma (Einstellungen)',
    'BR-IC-02' => 'bei einer innergemeinschaftlichen Lieferung (Steuerkategorie K) die USt-IdNr. Ihrer Firma '
        . '(Einstellungen) und die USt-IdNr. des Kunden (Kundendaten, Steuer-ID)',
    'BR-G-02' => 'bei einer Ausfuhr (Steuerkategorie G) die USt-IdNr. Ihrer Firma (Einstellungen, Firmendaten)',
    'BR-IC-12' => 'bei einer innergemeinschaftlichen Lieferung das Lieferland (Kundendaten, Land)',
    'BR-DE-24-a' => 'eine andere Zahlungsart als Kartenzahlung (Kundendaten oder Einstellungen, Zahlungsart): '
        . 'die XRechnung verlangt dafür Kartenangaben, die das Programm nicht führt',
    'BR-DE-24-b' => 'eine andere Zahlungsart als Kartenzahlung (Kundendaten oder Einstellungen, Zahlungsart): '
        . 'die XRechnung verlangt dafür Kartenangaben, die das Programm nicht führt',
    'BR-DE-23-a' => 'für die Zahlung per Überweisung die IBAN Ihrer Firma (Einstellungen, Bankverbindung)',
    'BR-DE-25-a' => 'für die Lastschrift die IBAN, die Mandatsreferenz und die Gläubiger-ID des Kunden (Kundendaten)',
    'BR-DE-30' => 'für die Lastschrift die IBAN, die Mandatsreferenz und die Gläubiger-ID des Kunden (Kundendaten)',
    'BR-DE-31' => 'für die Lastschrift die IBAN, die Mandatsreferenz und die Gläubiger-ID des Kunden (Kundendaten)',
    'BR-DE-1' => 'die Zahlungsart (Einstellungen oder Kundendaten)',
    'BR-DE-2' => 'den Ansprechpartner Ihrer Firma mit Telefon und E-Mail (Einstellungen, Ansprechpartner)',
    'BR-DE-5' => 'den Namen des Ansprechpartners Ihrer Firma (Einstellungen, Ansprechpartner)',
    'BR-DE-6' => 'die Telefonnummer des Ansprechpartners Ihrer Firma (Einstellungen, Ansprechpartner)',
    'BR-DE-7' => 'die E-Mail-Adresse des Ansprechpartners Ihrer Firma (Einstellungen, Ansprechpartner)',
    'BR-DE-3' => 'den Ort Ihrer Firma (Einstellungen, Firmendaten)',
    'BR-DE-4' => 'die Postleitzahl Ihrer Firma (Einstellungen, Firmendaten)',
    'BR-DE-8' => 'den Ort des Kunden (Kundendaten)',
    'BR-DE-9' => 'die Postleitzahl des Kunden (Kundendaten)',
    'BR-DE-15' => 'die Käuferreferenz bzw. Leitweg-ID des Kunden (Kundendaten)',
    'PEPPOL-EN16931-R020' => 'die E-Mail-Adresse Ihrer Firma (Einstellungen, Firmendaten, E-Mail)',
    'PEPPOL-EN16931-R010' => 'die E-Mail-Adresse des Kunden (Kundendaten, E-Mail)',
    'BR-CL-04' => 'eine gültige Währung des Dokuments (z. B. EUR)',
    'BR-CL-14' => 'ein gültiges Land (Einstellungen oder Kundendaten, Land)',
    'BR-CO-09' => 'eine USt-IdNr., die mit dem Länderkürzel beginnt (z. B. DE123456789)',
    'BR-CL-16' => 'eine gültige Zahlungsart (Einstellungen oder Kundendaten)',
    'BR-CL-23' => 'für jede Position eine Einheit mit gültigem Code (Einstellungen, Einheiten)',
];

final class KvInvoiceCheck
{
    // The refusal lines for the XML, empty when the rules pass it.
    /** @return string[] */
    public static function Problems(string $xml, bool $xrechnung): array
    {
        $file = tempnam(sys_get_temp_dir(), 'kv-check-');
        if ($file === false || file_put_contents($file, $xml) !== strlen($xml)) {
            if ($file !== false) {
                unlink($file);
            }
            throw new KvDataError('Die E-Rechnung konnte vor dem Speichern nicht geprüft werden.');
        }
        try {
            $validation = KvValidation::Full(KvInvoiceSource::FromFile($file), $xrechnung);
        } finally {
            unlink($file);
        }
        return self::Lines($validation->findings);
    }

    /** @param KvFinding[] $findings @return string[] */
    private static function Lines(array $findings): array
    {
        $ids = [];  // advice or rule text => rule ids, in the order of first finding
        foreach ($findings as $finding) {
            if (!$finding->isError()) {
                continue;
            }
            $line = KV_RULE_ADVICE[$finding->id] ?? 'eine Angabe, die die Prüfregel verlangt: ' . $finding->text;
            if (!in_array($finding->id, $ids[$line] ?? [], true)) {
                $ids[$line][] = $finding->id;
            }
        }
        $lines = [];
        foreach ($ids as $line => $rules) {
            $lines[] = '- ' . $line . ' (' . implode(', ', $rules) . ')';
        }
        return $lines;
    }
}
