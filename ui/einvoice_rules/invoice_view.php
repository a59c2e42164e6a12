<?php
// The readable German rendering of a CII invoice: seller, buyer, payee and delivery party, lines with
// their notes and item attributes, document allowances and charges, VAT breakdown, totals and payment
// details, with German names for unit and VAT category codes. Every value from the invoice passes
// through KvHtml.
require_once __DIR__ . '/code_names.php';
require_once __DIR__ . '/html_page.php';
require_once __DIR__ . '/rule_context.php';

final class KvInvoiceView
{
    private const TYPE_NAMES = ['380' => 'Rechnung', '381' => 'Gutschrift', '384' => 'Korrigierte Rechnung',
        '389' => 'Gutschrift (Selbstfakturierung)', '326' => 'Teilrechnung', '386' => 'Vorauszahlungsrechnung',
        '875' => 'Teilrechnung (Bau)', '876' => 'Teilschlussrechnung (Bau)', '877' => 'Schlussrechnung (Bau)'];
    private const PAYMENT_MEANS = ['10' => 'Barzahlung', '30' => 'Überweisung', '31' => 'Überweisung',
        '42' => 'Zahlung auf Bankkonto', '48' => 'Kartenzahlung', '49' => 'Lastschrift', '54' => 'Kreditkarte',
        '55' => 'Debitkarte', '57' => 'Dauerauftrag', '58' => 'SEPA-Überweisung', '59' => 'SEPA-Lastschrift',
        '97' => 'Verrechnung', 'ZZZ' => 'Sonstige'];

    // The invoice currency (BT-5), which a VAT total in another currency is told apart from.
    private const INVOICE_CURRENCY = '/rsm:CrossIndustryInvoice/rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeSettlement/ram:InvoiceCurrencyCode';

    private KvRuleContext $c;
    private DOMElement $root;

    public function __construct(DOMDocument $doc)
    {
        $this->c = new KvRuleContext($doc);
        $this->root = $doc->documentElement;
    }

    public function Html(string $fileName): string
    {
        $agreement = 'rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeAgreement';
        $settlement = 'rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeSettlement';
        $period = "$settlement/ram:BillingSpecifiedPeriod";
        $corrected = "$settlement/ram:InvoiceReferencedDocument";
        $type = $this->Text('rsm:ExchangedDocument/ram:TypeCode');
        $title = (self::TYPE_NAMES[$type] ?? 'Rechnung') . ' ' . $this->Text('rsm:ExchangedDocument/ram:ID');
        $body = '<h1>' . KvHtml($title) . '</h1>'
            . '<p class="file">Datei: ' . KvHtml($fileName) . '</p>'
            . $this->Facts([
                'Rechnungsdatum' => $this->Date('rsm:ExchangedDocument/ram:IssueDateTime/udt:DateTimeString'),
                'Leistungsdatum' => $this->Date('rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeDelivery/ram:ActualDeliverySupplyChainEvent/ram:OccurrenceDateTime/udt:DateTimeString'),
                'Abrechnungszeitraum' => self::Range($this->Date("$period/ram:StartDateTime/udt:DateTimeString"),
                    $this->Date("$period/ram:EndDateTime/udt:DateTimeString")),
                'Bezug auf Rechnung' => trim($this->Text("$corrected/ram:IssuerAssignedID") . ' '
                    . self::Parenthesized($this->Date("$corrected/ram:FormattedIssueDateTime/qdt:DateTimeString"), 'vom ')),
                'Käuferreferenz (Leitweg-ID)' => $this->Text("$agreement/ram:BuyerReference"),
                'Bestellnummer' => $this->Text("$agreement/ram:BuyerOrderReferencedDocument/ram:IssuerAssignedID"),
                'Währung' => $this->Text("$settlement/ram:InvoiceCurrencyCode"),
                'Spezifikation' => $this->Text('rsm:ExchangedDocumentContext/ram:GuidelineSpecifiedDocumentContextParameter/ram:ID'),
            ])
            . '<div class="parties">' . $this->Party('Verkäufer', "$agreement/ram:SellerTradeParty")
            . $this->Party('Käufer', "$agreement/ram:BuyerTradeParty")
            . $this->Party('Zahlungsempfänger', "$settlement/ram:PayeeTradeParty")
            . $this->Party('Lieferung an', 'rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeDelivery/ram:ShipToTradeParty')
            . $this->Party('Steuervertreter', "$agreement/ram:SellerTaxRepresentativeTradeParty")
            . '</div>'
            . $this->Notes() . $this->Lines() . $this->AllowancesAndCharges() . $this->VatBreakdown() . $this->Totals()
            . $this->Payment() . $this->Attachments();
        return KvHtmlPage($title, $body, '.parties{display:flex;flex-wrap:wrap;gap:40px}.parties div{min-width:250px}.file{color:#666}');
    }

    // The files the invoice carries (supporting documents), each with a link that saves it: the
    // link opens the program's small download page, which hands the file to the program's save dialog
    // (this page itself runs no script).
    private function Attachments(): string
    {
        $rows = '';
        foreach ($this->c->nodes('//ram:AdditionalReferencedDocument[ram:AttachmentBinaryObject]', $this->root) as $reference) {
            $object = $this->c->nodes('ram:AttachmentBinaryObject', $reference)[0];
            $data = preg_replace('/\s+/', '', $object->textContent);
            $bytes = base64_decode($data, true);
            $name = $object instanceof DOMElement ? trim($object->getAttribute('filename')) : '';
            $name = $name !== '' ? $name : 'Anhang';
            $save = $bytes === false || $bytes === ''
                ? '<span class="bad">nicht lesbar</span>'
                : '<a class="download" href="' . KvHtml('embedded_download.html?' . http_build_query(
                    ['filename' => $name, 'data' => $data], '', '&', PHP_QUERY_RFC3986)) . '">Speichern &hellip;</a>';
            $rows .= '<tr><td>' . KvHtml($name) . '</td><td>' . KvHtml($this->Text('ram:IssuerAssignedID', $reference))
                . '</td><td>' . KvHtml($this->Text('ram:Name', $reference)) . '</td><td>'
                . KvHtml($object instanceof DOMElement ? $object->getAttribute('mimeCode') : '') . '</td><td class="num">'
                . KvHtml($bytes === false ? '' : number_format(strlen($bytes), 0, ',', '.') . ' Bytes') . '</td><td>' . $save . '</td></tr>';
        }
        return $rows === '' ? '' : '<h2>Anhänge</h2><table><tr><th>Datei</th><th>Kennung</th><th>Beschreibung</th>'
            . '<th>Typ</th><th>Größe</th><th></th></tr>' . $rows . '</table>';
    }

    private function Text(string $path, ?DOMNode $at = null): string
    {
        $nodes = $this->c->nodes($path, $at ?? $this->root);
        return $nodes === [] ? '' : trim($nodes[0]->textContent);
    }

    private function Date(string $path, ?DOMNode $at = null): string
    {
        $value = $this->Text($path, $at);
        return preg_match('/^(\d{4})(\d{2})(\d{2})$/', $value, $m) ? "$m[3].$m[2].$m[1]" : $value;
    }

    // A decimal text in German notation (1.234,50), taken as written without rounding through floats.
    private function Amount(string $path, ?DOMNode $at = null): string
    {
        $value = $this->Text($path, $at);
        if (!preg_match('/^([+-]?)(\d+)(?:\.(\d+))?$/', $value, $m)) {
            return $value;
        }
        $decimals = str_pad($m[3] ?? '', 2, '0');
        return $m[1] . strrev(implode('.', str_split(strrev($m[2]), 3))) . ',' . $decimals;
    }

    // A number in German notation (2,5; 1.000; 19,00) with the decimals as written.
    private static function Number(string $value): string
    {
        if (!preg_match('/^([+-]?)(\d+)(?:\.(\d+))?$/', $value, $m)) {
            return $value;
        }
        return $m[1] . strrev(implode('.', str_split(strrev($m[2]), 3))) . (($m[3] ?? '') === '' ? '' : ',' . $m[3]);
    }

    // A percentage as the invoice gives it, in German notation ("19,00 %", the sign kept on the
    // number's line); empty when none is given.
    private static function Percent(string $value): string
    {
        return $value === '' ? '' : self::Number($value) . "\u{00A0}%";
    }

    private static function Range(string $from, string $to): string
    {
        return $from === '' && $to === '' ? '' : ($from === '' ? "bis $to" : ($to === '' ? "ab $from" : "$from – $to"));
    }

    private static function Parenthesized(string $value, string $prefix = ''): string
    {
        return $value === '' ? '' : "($prefix$value)";
    }

    private function Facts(array $facts): string
    {
        $rows = '';
        foreach ($facts as $label => $value) {
            if ($value !== '') {
                $rows .= '<tr><th>' . KvHtml($label) . '</th><td>' . KvHtml($value) . '</td></tr>';
            }
        }
        return $rows === '' ? '' : "<table>$rows</table>";
    }

    private function Party(string $label, string $path): string
    {
        $party = $this->c->nodes($path, $this->root)[0] ?? null;
        if ($party === null) {
            return '';
        }
        $address = 'ram:PostalTradeAddress';
        $lines = array_filter([
            $this->Text('ram:Name', $party),
            $this->Text("$address/ram:LineOne", $party),
            $this->Text("$address/ram:LineTwo", $party),
            trim($this->Text("$address/ram:PostcodeCode", $party) . ' ' . $this->Text("$address/ram:CityName", $party)),
            $this->Text("$address/ram:CountryID", $party),
        ], static fn($l) => $l !== '');
        $html = '<div><h2>' . KvHtml($label) . '</h2><p>' . implode('<br>', array_map('KvHtml', $lines)) . '</p>';
        $address = $this->c->nodes('ram:URIUniversalCommunication/ram:URIID', $party)[0] ?? null;
        $register = $this->c->nodes('ram:SpecifiedLegalOrganization/ram:ID', $party)[0] ?? null;
        return $html . $this->Facts([
            'Elektronische Adresse' => $address === null ? '' : trim(trim($address->textContent) . ' '
                . self::Parenthesized($address instanceof DOMElement ? $address->getAttribute('schemeID') : '', 'Schema ')),
            'Registernummer' => $register === null ? '' : trim(trim($register->textContent) . ' '
                . self::Parenthesized($register instanceof DOMElement ? $register->getAttribute('schemeID') : '', 'Schema ')),
            'Handelsname' => $this->Text('ram:SpecifiedLegalOrganization/ram:TradingBusinessName', $party),
            'USt-IdNr.' => $this->Text("ram:SpecifiedTaxRegistration/ram:ID[@schemeID='VA']", $party),
            'Steuernummer' => $this->Text("ram:SpecifiedTaxRegistration/ram:ID[@schemeID='FC']", $party),
            'Kontakt' => $this->Text('ram:DefinedTradeContact/ram:PersonName', $party),
            'Telefon' => $this->Text('ram:DefinedTradeContact/ram:TelephoneUniversalCommunication/ram:CompleteNumber', $party),
            'E-Mail' => $this->Text('ram:DefinedTradeContact/ram:EmailURIUniversalCommunication/ram:URIID', $party),
        ]) . '</div>';
    }

    private function Notes(): string
    {
        $notes = array_map(static fn(DOMNode $n) => trim($n->textContent),
            $this->c->nodes('rsm:ExchangedDocument/ram:IncludedNote/ram:Content', $this->root));
        return $notes === [] ? '' : '<h2>Bemerkungen</h2><p>' . implode('<br>', array_map(
            static fn($n) => nl2br(KvHtml($n)), $notes)) . '</p>';
    }

    private function Lines(): string
    {
        $rows = '';
        foreach ($this->c->nodes('rsm:SupplyChainTradeTransaction/ram:IncludedSupplyChainTradeLineItem', $this->root) as $line) {
            $quantity = $this->c->nodes('ram:SpecifiedLineTradeDelivery/ram:BilledQuantity', $line)[0] ?? null;
            $unit = $quantity instanceof DOMElement ? $quantity->getAttribute('unitCode') : '';
            $rows .= '<tr><td>' . KvHtml($this->Text('ram:AssociatedDocumentLineDocument/ram:LineID', $line))
                . '</td><td>' . KvHtml($this->Text('ram:SpecifiedTradeProduct/ram:Name', $line))
                . '<br><small>' . KvHtml($this->Text('ram:SpecifiedTradeProduct/ram:Description', $line)) . '</small>'
                . $this->LineNotes($line) . $this->ItemAttributes($line) . $this->LineAllowancesAndCharges($line)
                . '</td><td class="num">' . KvHtml(self::Number($this->Text('ram:SpecifiedLineTradeDelivery/ram:BilledQuantity', $line)) . ' ' . KvCodeNames::Unit($unit))
                . '</td><td class="num">' . KvHtml($this->Amount('ram:SpecifiedLineTradeAgreement/ram:NetPriceProductTradePrice/ram:ChargeAmount', $line))
                . '</td><td>' . KvHtml(KvCodeNames::VatCategory($this->Text('ram:SpecifiedLineTradeSettlement/ram:ApplicableTradeTax/ram:CategoryCode', $line))
                    . ' ' . self::Percent($this->Text('ram:SpecifiedLineTradeSettlement/ram:ApplicableTradeTax/ram:RateApplicablePercent', $line)))
                . '</td><td class="num">' . KvHtml($this->Amount('ram:SpecifiedLineTradeSettlement/ram:SpecifiedTradeSettlementLineMonetarySummation/ram:LineTotalAmount', $line))
                . '</td></tr>';
        }
        return '<h2>Positionen</h2><table><tr><th>Pos.</th><th>Artikel</th><th>Menge</th><th>Einzelpreis netto</th>'
            . '<th>USt.</th><th>Gesamt netto</th></tr>' . $rows . '</table>';
    }

    // The notes of one line (BT-127), under the line's item, their line breaks kept.
    private function LineNotes(DOMNode $line): string
    {
        $html = '';
        foreach ($this->c->nodes('ram:AssociatedDocumentLineDocument/ram:IncludedNote/ram:Content', $line) as $note) {
            $html .= '<br><small>Bemerkung: ' . nl2br(KvHtml(trim($note->textContent))) . '</small>';
        }
        return $html;
    }

    // The attributes of one line's item (BT-160 name, BT-161 value) as "name: value".
    private function ItemAttributes(DOMNode $line): string
    {
        $html = '';
        foreach ($this->c->nodes('ram:SpecifiedTradeProduct/ram:ApplicableProductCharacteristic', $line) as $attribute) {
            $parts = array_filter([$this->Text('ram:Description', $attribute), $this->Text('ram:Value', $attribute)],
                static fn(string $p) => $p !== '');
            $html .= '<br><small>' . KvHtml(implode(': ', $parts)) . '</small>';
        }
        return $html;
    }

    // The allowances and charges of one line, each with its reason, under the line's item.
    private function LineAllowancesAndCharges(DOMNode $line): string
    {
        $html = '';
        foreach ($this->c->nodes('ram:SpecifiedLineTradeSettlement/ram:SpecifiedTradeAllowanceCharge', $line) as $item) {
            $isCharge = in_array($this->Text('ram:ChargeIndicator/udt:Indicator', $item), ['true', '1'], true);
            $percent = $this->Text('ram:CalculationPercent', $item);
            $parts = array_filter([$this->Text('ram:Reason', $item), self::Parenthesized($this->Text('ram:ReasonCode', $item), 'Code '),
                $percent === '' ? '' : self::Percent($percent) . ' von ' . $this->Amount('ram:BasisAmount', $item) . ' =',
                $this->Amount('ram:ActualAmount', $item)], static fn(string $p) => $p !== '');
            $html .= '<br><small>' . ($isCharge ? 'Zuschlag' : 'Nachlass') . ': ' . KvHtml(implode(' ', $parts)) . '</small>';
        }
        return $html;
    }

    // Allowances and charges on the whole document, each with its reason.
    private function AllowancesAndCharges(): string
    {
        $rows = '';
        foreach ($this->c->nodes('rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeSettlement/ram:SpecifiedTradeAllowanceCharge', $this->root) as $item) {
            $isCharge = in_array($this->Text('ram:ChargeIndicator/udt:Indicator', $item), ['true', '1'], true);
            $percent = $this->Text('ram:CalculationPercent', $item);
            $basis = $this->Amount('ram:BasisAmount', $item);
            $reasonCode = $this->Text('ram:ReasonCode', $item);
            $rows .= '<tr><td>' . ($isCharge ? 'Zuschlag' : 'Nachlass') . '</td><td>'
                . KvHtml(trim($this->Text('ram:Reason', $item) . ' ' . self::Parenthesized($reasonCode, 'Code ')))
                . '</td><td class="num">' . KvHtml($percent === '' ? '' : self::Percent($percent) . " von $basis")
                . '</td><td>' . KvHtml(KvCodeNames::VatCategory($this->Text('ram:CategoryTradeTax/ram:CategoryCode', $item))
                    . ' ' . self::Percent($this->Text('ram:CategoryTradeTax/ram:RateApplicablePercent', $item)))
                . '</td><td class="num">' . KvHtml($this->Amount('ram:ActualAmount', $item)) . '</td></tr>';
        }
        return $rows === '' ? '' : '<h2>Nachlässe und Zuschläge</h2><table><tr><th>Art</th><th>Grund</th>'
            . '<th>Berechnung</th><th>USt.</th><th>Betrag netto</th></tr>' . $rows . '</table>';
    }

    private function VatBreakdown(): string
    {
        $rows = '';
        foreach ($this->c->nodes('rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeSettlement/ram:ApplicableTradeTax', $this->root) as $tax) {
            $rows .= '<tr><td>' . KvHtml(KvCodeNames::VatCategory($this->Text('ram:CategoryCode', $tax))) . '</td><td class="num">'
                . KvHtml(self::Percent($this->Text('ram:RateApplicablePercent', $tax))) . '</td><td class="num">'
                . KvHtml($this->Amount('ram:BasisAmount', $tax)) . '</td><td class="num">'
                . KvHtml($this->Amount('ram:CalculatedAmount', $tax)) . '</td><td>'
                . KvHtml($this->Text('ram:ExemptionReason', $tax)) . '</td></tr>';
        }
        return '<h2>Umsatzsteuer</h2><table><tr><th>Kategorie</th><th>Satz</th><th>Nettobetrag</th><th>Steuerbetrag</th>'
            . '<th>Befreiungsgrund</th></tr>' . $rows . '</table>';
    }

    private function Totals(): string
    {
        $sum = 'rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeSettlement/ram:SpecifiedTradeSettlementHeaderMonetarySummation';
        $rows = '';
        foreach (['Summe der Positionen' => 'LineTotalAmount', 'Nachlässe' => 'AllowanceTotalAmount',
                     'Zuschläge' => 'ChargeTotalAmount', 'Gesamtbetrag netto' => 'TaxBasisTotalAmount',
                     'Umsatzsteuer' => 'TaxTotalAmount[not(@currencyID) or @currencyID = ' . self::INVOICE_CURRENCY . ']',
                     'Gesamtbetrag brutto' => 'GrandTotalAmount',
                     'Bereits gezahlt' => 'TotalPrepaidAmount', 'Rundung' => 'RoundingAmount',
                     'Zahlbetrag' => 'DuePayableAmount'] as $label => $element) {
            $value = $this->Amount("$sum/ram:$element");
            if ($value !== '') {
                $rows .= '<tr><th>' . KvHtml($label) . '</th><td class="num">' . KvHtml($value) . '</td></tr>';
            }
        }
        // The VAT total in the accounting currency, where the invoice gives one (BT-111).
        foreach ($this->c->nodes("$sum/ram:TaxTotalAmount[@currencyID != " . self::INVOICE_CURRENCY . ']', $this->root) as $total) {
            $currency = $total instanceof DOMElement ? $total->getAttribute('currencyID') : '';
            $rows .= '<tr><th>' . KvHtml("Umsatzsteuer in Buchungswährung ($currency)") . '</th><td class="num">'
                . KvHtml($this->Amount('.', $total)) . '</td></tr>';
        }
        return "<h2>Summen</h2><table>$rows</table>";
    }

    private function Payment(): string
    {
        $settlement = 'rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeSettlement';
        $html = '<h2>Zahlung</h2>';
        // Every means of payment with every account it names: an invoice may offer two banks.
        foreach ($this->c->nodes("$settlement/ram:SpecifiedTradeSettlementPaymentMeans", $this->root) as $means) {
            $code = $this->Text('ram:TypeCode', $means);
            $accounts = $this->c->nodes('ram:PayeePartyCreditorFinancialAccount', $means) ?: [null];
            foreach ($accounts as $account) {
                $html .= $this->Facts([
                    'Zahlungsart' => $code === '' ? '' : (self::PAYMENT_MEANS[$code] ?? '') . " ($code)",
                    'Kontoinhaber' => $account ? $this->Text('ram:AccountName', $account) : '',
                    'IBAN' => $account ? $this->Text('ram:IBANID', $account) : '',
                    'Kontonummer' => $account ? $this->Text('ram:ProprietaryID', $account) : '',
                    'BIC' => $this->Text('ram:PayeeSpecifiedCreditorFinancialInstitution/ram:BICID', $means),
                    'Karte' => $this->Text('ram:ApplicableTradeSettlementFinancialCard/ram:ID', $means),
                    'Lastschrift von' => $this->Text('ram:PayerPartyDebtorFinancialAccount/ram:IBANID', $means),
                    'Hinweis zur Zahlung' => $this->Text('ram:Information', $means),
                ]);
            }
        }
        return $html . $this->Facts([
            'Verwendungszweck' => $this->Text("$settlement/ram:PaymentReference"),
            'Fällig am' => $this->Date("$settlement/ram:SpecifiedTradePaymentTerms/ram:DueDateDateTime/udt:DateTimeString"),
            'Zahlungsbedingungen' => $this->Text("$settlement/ram:SpecifiedTradePaymentTerms/ram:Description"),
            'Mandatsreferenz' => $this->Text("$settlement/ram:SpecifiedTradePaymentTerms/ram:DirectDebitMandateID"),
            'Gläubiger-ID' => $this->Text("$settlement/ram:CreditorReferenceID"),
        ]);
    }
}
