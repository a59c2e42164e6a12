<?php
// For every rule the check of a freshly written e-invoice can raise: what the user enters or changes,
// and where (page, section, field). Rules that ask for the same entry give the same text, so they
// share one line of the refusal. A rule on a party's data names the party the finding is about.

require_once __DIR__ . '/entry_places.php';
require_once __DIR__ . '/../einvoice_rules/rule_engine.php';

// The advice of a finding: [what, where].
/** @return array<string, array{0: string, 1: string}|Closure> */
function KvRuleAdvice(KvEntryPlaces $at): array
{
    $sellerIdentifier = ['die USt-IdNr. oder die Steuernummer Ihrer Firma', $at->Company('Steuern und Bank', 'USt-IdNr.', 'Steuernummer')];
    $sellerVatId = static fn(string $case): array => [$case . ' die USt-IdNr. Ihrer Firma', $at->Company('Steuern und Bank', 'USt-IdNr.')];
    $buyerVatId = static fn(string $case): array => [$case . ' die USt-IdNr. des Kunden',
        $at->Buyer('Rechnungsversand und E-Rechnung', 'USt-IdNr. des Kunden')];
    $reverseCharge = 'bei Reverse Charge (Steuerkategorie AE)';
    $intraCommunity = 'bei einer innergemeinschaftlichen Lieferung (Steuerkategorie K)';
    $export = 'bei einer Ausfuhr (Steuerkategorie G)';
    $notSubjectVatIds = ['bei nicht steuerbaren Positionen (Steuerkategorie O) keine USt-IdNr. in der Rechnung: leeren Sie '
        . implode(' und ', $at->VatIdPlaces()) . ' oder wählen Sie einen Steuersatz einer anderen Kategorie',
        $at->Document('Positionen', 'USt.')];
    $notSubjectMixed = ['nicht steuerbare Positionen (Steuerkategorie O) nicht zusammen mit anderen Steuersätzen: '
        . 'stellen Sie sie in eine eigene Rechnung oder wählen Sie einen anderen Steuersatz',
        $at->Document('Positionen', 'USt.') . ' und ' . $at->Document('Rabatte, Zuschläge und Versand', 'USt.')];
    $paymentMeans = static fn(string $what): array => [$what,
        $at->Buyer('Zahlung', 'Zahlungsart') . ' oder ' . $at->Company('Steuern und Bank', 'Zahlungsart')];
    $card = $paymentMeans('eine andere Zahlungsart als Kartenzahlung: die XRechnung verlangt dafür Kartenangaben, '
        . 'die das Programm nicht führt');
    $directDebit = ['für die Lastschrift die IBAN, die Mandatsreferenz und die Gläubiger-ID des Kunden',
        $at->Buyer('Zahlung', 'IBAN des Kunden (Lastschrift)', 'Mandatsreferenz', 'Gläubiger-ID')];
    $sellerContact = ['den Ansprechpartner Ihrer Firma mit Name, Telefon und E-Mail', $at->Company('Ansprechpartner', 'Nachname', 'Telefon', 'E-Mail')];
    $taxRepresentative = static fn(string $what, string $field): array => [$what . ' des Steuervertreters',
        $at->Company('Weitere Einstellungen › Steuervertreter', $field)];
    $currency = ['eine gültige Währung (z. B. EUR)', $at->Document('Kunde und Daten', 'Währung')];
    $deliveryDate = ['das Leistungsdatum oder den Leistungszeitraum', $at->Document('Kunde und Daten', 'Leistungsdatum', 'Leistungszeitraum von')];
    $allowanceReason = ['für jeden Rabatt und Zuschlag einen Grund', $at->Document('Rabatte, Zuschläge und Versand', 'Grund')];
    $taxCategory = ['einen Steuersatz mit gültiger Steuerkategorie', $at->CompanyTable('Steuersätze', 'Kategorie')];
    $exemption = ['den Befreiungsgrund der steuerfreien Steuersätze', $at->CompanyTable('Steuersätze', 'Befreiungsgrund (bei steuerfreien Umsätzen)')];
    $rate = ['einen Steuersatz, der zur Steuerkategorie passt (0 % bei steuerfreien Kategorien, mehr als 0 % bei S)',
        $at->CompanyTable('Steuersätze', 'Satz in %')];
    // The party a finding on an address or identifier is about, from the place of the finding.
    $byParty = static fn(array $seller, array $buyer, array $representative, ?array $delivery = null): Closure
        => static fn(KvFinding $f): array => match (true) {
            str_contains($f->location, 'SellerTaxRepresentativeTradeParty') => $representative,
            str_contains($f->location, 'BuyerTradeParty') => $buyer,
            str_contains($f->location, 'ShipToTradeParty') => $delivery ?? $buyer,
            default => $seller,
        };

    return [
        'BR-CO-26' => $sellerIdentifier, 'BR-S-02' => $sellerIdentifier, 'BR-Z-02' => $sellerIdentifier,
        'BR-E-02' => $sellerIdentifier, 'BR-AF-02' => $sellerIdentifier, 'BR-AG-02' => $sellerIdentifier,
        'BR-S-03' => $sellerIdentifier, 'BR-S-04' => $sellerIdentifier, 'BR-Z-03' => $sellerIdentifier,
        'BR-Z-04' => $sellerIdentifier, 'BR-E-03' => $sellerIdentifier, 'BR-E-04' => $sellerIdentifier,
        'BR-AF-03' => $sellerIdentifier, 'BR-AF-04' => $sellerIdentifier, 'BR-AG-03' => $sellerIdentifier,
        'BR-AG-04' => $sellerIdentifier, 'BR-DE-16' => $sellerIdentifier,
        'BR-AE-02' => $buyerVatId($reverseCharge), 'BR-AE-03' => $buyerVatId($reverseCharge), 'BR-AE-04' => $buyerVatId($reverseCharge),
        'BR-IC-02' => $sellerVatId($intraCommunity), 'BR-IC-03' => $sellerVatId($intraCommunity), 'BR-IC-04' => $sellerVatId($intraCommunity),
        'BR-G-02' => $sellerVatId($export), 'BR-G-03' => $sellerVatId($export), 'BR-G-04' => $sellerVatId($export),
        'BR-O-02' => $notSubjectVatIds, 'BR-O-03' => $notSubjectVatIds, 'BR-O-04' => $notSubjectVatIds,
        'BR-O-11' => $notSubjectMixed, 'BR-O-12' => $notSubjectMixed, 'BR-O-13' => $notSubjectMixed, 'BR-O-14' => $notSubjectMixed,
        'BR-IC-11' => [$intraCommunity . ' ' . $deliveryDate[0], $deliveryDate[1]],
        'BR-IC-12' => [$intraCommunity . ' das Land des Kunden', $at->Buyer('Anschrift', 'Land')],
        'BR-DE-10' => [$intraCommunity . ' den Ort des Kunden (Lieferanschrift)', $at->Buyer('Anschrift', 'Ort')],
        'BR-DE-11' => [$intraCommunity . ' die Postleitzahl des Kunden (Lieferanschrift)', $at->Buyer('Anschrift', 'PLZ')],
        'BR-29' => ['einen Leistungszeitraum, der nicht vor seinem Beginn endet', $at->Document('Kunde und Daten', 'Leistungszeitraum von', 'Leistungszeitraum bis')],
        'BR-CO-25' => ['bei einem offenen Betrag das Fälligkeitsdatum oder die Zahlungsbedingungen',
            $at->Document('Kunde und Daten', 'Fällig am') . ' oder ' . $at->Document('Texte', 'Zahlungsbedingungen')],
        'BR-33' => $allowanceReason, 'BR-38' => $allowanceReason, 'BR-42' => $allowanceReason, 'BR-44' => $allowanceReason,
        'BR-CL-19' => $allowanceReason, 'BR-CL-20' => $allowanceReason,
        'BR-DE-24-a' => $card, 'BR-DE-24-b' => $card,
        'BR-DE-23-a' => ['für die Zahlung per Überweisung die IBAN Ihrer Firma', $at->Company('Steuern und Bank', 'IBAN')],
        'BR-61' => ['für die Zahlung per Überweisung die IBAN Ihrer Firma', $at->Company('Steuern und Bank', 'IBAN')],
        'BR-DE-25-a' => $directDebit, 'BR-DE-30' => $directDebit, 'BR-DE-31' => $directDebit,
        'BR-DE-1' => $paymentMeans('die Zahlungsart'),
        'BR-CL-16' => $paymentMeans('eine gültige Zahlungsart'),
        'BR-DE-2' => $sellerContact,
        'BR-DE-5' => ['den Namen des Ansprechpartners Ihrer Firma', $at->Company('Ansprechpartner', 'Vorname', 'Nachname', 'Abteilung')],
        'BR-DE-6' => ['die Telefonnummer des Ansprechpartners Ihrer Firma', $at->Company('Ansprechpartner', 'Telefon')],
        'BR-DE-7' => ['die E-Mail-Adresse des Ansprechpartners Ihrer Firma', $at->Company('Ansprechpartner', 'E-Mail')],
        'BR-DE-3' => ['den Ort Ihrer Firma', $at->Company('Firma und Anschrift', 'Ort')],
        'BR-DE-4' => ['die Postleitzahl Ihrer Firma', $at->Company('Firma und Anschrift', 'PLZ')],
        'BR-DE-8' => ['den Ort des Kunden', $at->Buyer('Anschrift', 'Ort')],
        'BR-DE-9' => ['die Postleitzahl des Kunden', $at->Buyer('Anschrift', 'PLZ')],
        'BR-DE-15' => ['die Leitweg-ID bzw. Käuferreferenz des Kunden',
            $at->Buyer('Rechnungsversand und E-Rechnung', 'Leitweg-ID / Käuferreferenz') . $at->OrInDocument()],
        'BR-DE-18' => ['Skonto-Angaben in den Zahlungsbedingungen in der Form #SKONTO#TAGE=14#PROZENT=2.00# mit einem Zeilenumbruch am Ende',
            $at->Document('Texte', 'Zahlungsbedingungen') . ' oder ' . $at->Buyer('Zahlung', 'Zahlungsbedingungen')],
        'PEPPOL-EN16931-R020' => ['die E-Mail-Adresse Ihrer Firma', $at->Company('Firma und Anschrift', 'E-Mail')],
        'PEPPOL-EN16931-R010' => ['die E-Mail-Adresse des Kunden', $at->Buyer('Rechnungsversand und E-Rechnung', 'E-Mail für Rechnungen')],
        'BR-02' => ['die Nummer des Dokuments', $at->Document('Kunde und Daten', 'Nummer')],
        'BR-03' => ['das Rechnungsdatum', $at->Document('Kunde und Daten', 'Datum')],
        'BR-06' => ['den Namen Ihrer Firma', $at->Company('Firma und Anschrift', 'Firma')],
        'BR-07' => ['den Namen des Kunden', $at->Buyer('Kunde', 'Name')],
        'BR-CL-03' => $currency, 'BR-CL-04' => $currency, 'BR-CL-05' => $currency,
        'PEPPOL-EN16931-R008' => ['keine Angabe, die nur aus Leerzeichen besteht', 'bitte prüfen Sie ' . $at->DocumentPage()
            . ', den Kunden unter „Kunden“ und Ihre Firmendaten unter „Meine Firma“'],
        'BR-CL-14' => $byParty(['ein gültiges Land Ihrer Firma', $at->Company('Firma und Anschrift', 'Land')],
            ['ein gültiges Land des Kunden', $at->Buyer('Anschrift', 'Land')], $taxRepresentative('ein gültiges Land', 'Land')),
        'BR-CO-09' => $byParty(['eine USt-IdNr. Ihrer Firma, die mit dem Länderkürzel beginnt (z. B. DE123456789)', $at->Company('Steuern und Bank', 'USt-IdNr.')],
            ['eine USt-IdNr. des Kunden, die mit dem Länderkürzel beginnt (z. B. FR40303265045)', $at->Buyer('Rechnungsversand und E-Rechnung', 'USt-IdNr. des Kunden')],
            $taxRepresentative('eine USt-IdNr. mit Länderkürzel', 'Steuer-ID')),
        'BR-18' => $taxRepresentative('den Namen', 'Name'),
        'BR-20' => $taxRepresentative('das Land', 'Land'),
        'BR-56' => $taxRepresentative('die USt-IdNr.', 'Steuer-ID'),
        'BR-CL-11' => ['eine gültige Art der Registernummer des Kunden (ISO 6523, z. B. 0088) oder keine',
            $at->Buyer('Rechnungsversand und E-Rechnung', 'Art der Registernummer')],
        'BR-CL-23' => ['für jede Position eine Einheit mit gültigem Code', $at->CompanyTable('Einheiten', 'Code (UN/ECE)')
            . ' und ' . $at->Document('Positionen', 'Einheit')],
        'BR-CL-18' => $taxCategory, 'BR-CL-22' => $exemption,
        'BR-E-10' => $exemption, 'BR-AE-10' => $exemption, 'BR-IC-10' => $exemption, 'BR-G-10' => $exemption, 'BR-O-10' => $exemption,
        'BR-Z-05' => $rate, 'BR-E-05' => $rate, 'BR-AE-05' => $rate, 'BR-IC-05' => $rate, 'BR-G-05' => $rate,
        'BR-S-05' => $rate, 'BR-AF-05' => $rate, 'BR-AG-05' => $rate,
    ];
}

// A rule without an entry of its own (one the writer's data should never reach): the rule's text and
// where the data of the invoice is kept, in German.
/** @return array{0: string, 1: string} */
function KvRuleAdviceFallback(KvFinding $finding, KvEntryPlaces $at): array
{
    return ['die Angaben, die die Prüfregel ' . $finding->id . ' verlangt („' . $finding->text . '“)',
        'bitte prüfen Sie ' . $at->DocumentPage() . ', den Kunden unter „Kunden“ und Ihre Firmendaten unter „Meine Firma“'];
}
