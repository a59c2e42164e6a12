<?php
// The amounts of an e-invoice computed from the positions by the EN 16931 rules
// (docs/document-data.md, "The money rule"): line net amounts rounded to cents; one VAT group per
// category, rate and exemption reason; a group's VAT computed once on its base (its lines plus its
// charges minus its allowances).

require_once __DIR__ . '/decimal.php';
require_once __DIR__ . '/document_source.php';

// Exemption reason and VATEX code written where the document stores none.
const KV_DEFAULT_EXEMPTIONS = [
    'E' => ['VATEX-EU-132', 'Steuerfreie Leistung nach § 4 UStG'],
    'AE' => ['VATEX-EU-AE', 'Steuerschuldnerschaft des Leistungsempfängers (Reverse Charge)'],
    'K' => ['VATEX-EU-IC', 'Steuerfreie innergemeinschaftliche Lieferung (§ 4 Nr. 1b UStG)'],
    'G' => ['VATEX-EU-G', 'Steuerfreie Ausfuhrlieferung (§ 4 Nr. 1a UStG)'],
    'O' => ['VATEX-EU-O', 'Nicht im Inland steuerbarer Umsatz'],
];
const KV_ZERO_RATE_CATEGORIES = ['Z', 'E', 'AE', 'K', 'G'];
const KV_TAX_CATEGORIES = ['S', 'Z', 'E', 'AE', 'K', 'G', 'O', 'L', 'M'];

// The VAT of a line, allowance or charge: category, rate (null for O), exemption reason and code.
class KvTax
{
    public string $category;
    public ?string $rate;
    public string $reason = '';
    public string $reasonCode = '';

    public static function Of(array $item, string $what): KvTax
    {
        $tax = new KvTax();
        $tax->category = strtoupper(KvText($item['TaxCategory'] ?? '')) ?: 'S';
        if (!in_array($tax->category, KV_TAX_CATEGORIES, true)) {
            throw new KvDataError("Unbekannte Steuerkategorie {$tax->category} bei $what.");
        }
        $rate = KvDecimal($item['TaxRate'] ?? '0', "Steuersatz bei $what");
        if ($tax->category === 'O') {
            $tax->rate = null;  // not subject to VAT: no rate is written
        } else {
            if (in_array($tax->category, KV_ZERO_RATE_CATEGORIES, true) && KvCompare($rate, '0') !== 0) {
                throw new KvDataError("Die Steuerkategorie {$tax->category} verlangt bei $what einen Steuersatz von 0 %.");
            }
            if ($tax->category === 'S' && KvCompare($rate, '0') <= 0) {
                throw new KvDataError("Die Steuerkategorie S verlangt bei $what einen Steuersatz über 0 %.");
            }
            $tax->rate = KvRound2($rate);
        }
        if (isset(KV_DEFAULT_EXEMPTIONS[$tax->category])) {
            $tax->reason = KvText($item['TaxExemptionReason'] ?? '');
            $tax->reasonCode = strtoupper(KvText($item['TaxExemptionReasonCode'] ?? ''));
            if ($tax->reason === '' && $tax->reasonCode === '') {
                [$tax->reasonCode, $tax->reason] = KV_DEFAULT_EXEMPTIONS[$tax->category];
            }
        }
        return $tax;
    }

    public function Key(): string
    {
        return $this->category . '|' . ($this->rate ?? '-') . '|' . $this->reasonCode . '|' . $this->reason;
    }
}

class KvLine
{
    public int $number;
    public array $item;
    public string $quantity;
    public string $price;
    public string $net;
    public KvTax $tax;
}

class KvAllowanceCharge
{
    public bool $isCharge;
    public string $amount;
    public ?string $baseAmount = null;
    public ?string $percentage = null;
    public string $reason;
    public string $reasonCode;
    public KvTax $tax;
}

class KvTaxGroup
{
    public KvTax $tax;
    public string $lineSum = '0';
    public string $base = '0';
    public string $amount = '0.00';
}

class KvInvoiceAmounts
{
    public array $lines = [];
    public array $allowanceCharges = [];
    public array $groups = [];  // KvTaxGroup by key, in order of first use
    public string $lineTotal = '0.00';
    public string $allowanceTotal = '0.00';
    public string $chargeTotal = '0.00';
    public string $taxBasisTotal = '0.00';
    public string $taxTotal = '0.00';
    public string $grandTotal = '0.00';
    public string $prepaid = '0.00';
    public string $duePayable = '0.00';

    public static function Compute(KvDocumentSource $source): KvInvoiceAmounts
    {
        $amounts = new KvInvoiceAmounts();
        if (count($source->positions) === 0) {
            throw new KvDataError('Das Dokument hat keine Positionen.');
        }
        $lineTotal = '0';
        foreach ($source->positions as $index => $item) {
            $what = 'Position ' . ($index + 1);
            $line = new KvLine();
            $line->number = $index + 1;
            $line->item = $item;
            $line->quantity = KvDecimal($item['Quantity'] ?? '0', "Menge der $what");
            $line->price = KvDecimal($item['Price'] ?? '0', "Preis der $what");
            if (KvCompare($line->price, '0') < 0) {
                throw new KvDataError("Der Preis der $what darf nicht negativ sein.");
            }
            $line->net = KvRound2(KvMul($line->quantity, $line->price));
            $line->tax = KvTax::Of($item, "der $what");
            $amounts->Group($line->tax)->lineSum = KvAdd($amounts->Group($line->tax)->lineSum, $line->net);
            $lineTotal = KvAdd($lineTotal, $line->net);
            $amounts->lines[] = $line;
        }
        $allowances = '0';
        $charges = '0';
        foreach ($source->allowanceCharges as $index => $item) {
            $entry = new KvAllowanceCharge();
            $indicator = $item['ChargeIndicator'] ?? false;
            $entry->isCharge = $indicator === true || strtolower((string)$indicator) === 'true' || (string)$indicator === '1';
            $what = ($entry->isCharge ? 'Zuschlag ' : 'Abschlag ') . ($index + 1);
            if (($item['BaseAmount'] ?? '') !== '') {
                $entry->baseAmount = KvRound2(KvDecimal($item['BaseAmount'], "Basisbetrag bei $what"));
            }
            if (($item['Percentage'] ?? '') !== '') {
                $entry->percentage = KvPlain(KvDecimal($item['Percentage'], "Prozentsatz bei $what"));
            }
            if (($item['Amount'] ?? '') !== '') {
                $entry->amount = KvRound2(KvDecimal($item['Amount'], "Betrag bei $what"));
            } elseif ($entry->baseAmount !== null && $entry->percentage !== null) {
                $entry->amount = KvRound2(KvPercentOf($entry->baseAmount, $entry->percentage));
            } else {
                throw new KvDataError("Bei $what fehlt der Betrag.");
            }
            if (KvCompare($entry->amount, '0') < 0) {
                throw new KvDataError("Der Betrag bei $what darf nicht negativ sein.");
            }
            $entry->reason = KvText($item['Reason'] ?? '');
            $entry->reasonCode = KvText($item['ReasonCode'] ?? '');
            if ($entry->reason === '' && $entry->reasonCode === '') {
                $entry->reason = $entry->isCharge ? 'Zuschlag' : 'Rabatt';
            }
            $entry->tax = KvTax::Of($item, $what);
            $group = $amounts->Group($entry->tax);
            if ($entry->isCharge) {
                $charges = KvAdd($charges, $entry->amount);
                $group->base = KvAdd($group->base, $entry->amount);
            } else {
                $allowances = KvAdd($allowances, $entry->amount);
                $group->base = KvSub($group->base, $entry->amount);
            }
            $amounts->allowanceCharges[] = $entry;
        }
        $taxTotal = '0';
        $basisTotal = '0';
        foreach ($amounts->groups as $group) {
            $group->base = KvRound2(KvAdd($group->base, $group->lineSum));
            $group->amount = $group->tax->rate === null ? '0.00' : KvRound2(KvPercentOf($group->base, $group->tax->rate));
            $taxTotal = KvAdd($taxTotal, $group->amount);
            $basisTotal = KvAdd($basisTotal, $group->base);
        }
        $amounts->lineTotal = KvRound2($lineTotal);
        $amounts->allowanceTotal = KvRound2($allowances);
        $amounts->chargeTotal = KvRound2($charges);
        $amounts->taxBasisTotal = KvRound2(KvAdd(KvSub($lineTotal, $allowances), $charges));
        $amounts->taxTotal = KvRound2($taxTotal);
        $amounts->grandTotal = KvRound2(KvAdd($amounts->taxBasisTotal, $amounts->taxTotal));
        $amounts->prepaid = KvRound2(KvDecimal($source->document['DocumentTotalAmountPaid'] ?? '0', 'bezahlter Betrag'));
        $amounts->duePayable = KvRound2(KvSub($amounts->grandTotal, $amounts->prepaid));
        $amounts->CheckOneGroupPerExemptCategory();
        return $amounts;
    }

    // The stored totals must match the computed ones within a cent; returns the German refusal, or ''
    // when they match.
    public function MismatchWithStoredTotals(KvDocumentSource $source): string
    {
        $checks = [
            ['DocumentNetTotalAmount', $this->taxBasisTotal, 'Der gespeicherte Nettobetrag des Dokuments (%s) weicht vom berechneten Nettobetrag (%s) ab.'],
            ['DocumentTaxTotalAmount', $this->taxTotal, 'Die gespeicherte Umsatzsteuer des Dokuments (%s) weicht von der berechneten Umsatzsteuer (%s) ab.'],
            ['DocumentTotalAmount', $this->grandTotal, 'Der gespeicherte Gesamtbetrag des Dokuments (%s) weicht vom berechneten Gesamtbetrag (%s) ab.'],
        ];
        $show = fn (string $value) => number_format((float)$value, 2, ',', '.');
        foreach ($checks as [$column, $computed, $sentence]) {
            $stored = KvRound2(KvDecimal($source->document[$column] ?? '0', $column));
            if (KvCompare(ltrim(KvSub($stored, $computed), '-'), '0.01') > 0) {
                return sprintf($sentence, $show($stored), $show($computed))
                    . ' Öffnen und speichern Sie das Dokument erneut, damit die Beträge neu berechnet werden.'
                    . ' Es wurde keine E-Rechnung erstellt.';
            }
        }
        return '';
    }

    private function Group(KvTax $tax): KvTaxGroup
    {
        $key = $tax->Key();
        if (!isset($this->groups[$key])) {
            $this->groups[$key] = new KvTaxGroup();
            $this->groups[$key]->tax = $tax;
        }
        return $this->groups[$key];
    }

    // EN 16931 allows one VAT group of each exempt category: different reasons cannot be written.
    private function CheckOneGroupPerExemptCategory(): void
    {
        $seen = [];
        foreach ($this->groups as $group) {
            $category = $group->tax->category;
            if (isset(KV_DEFAULT_EXEMPTIONS[$category]) && isset($seen[$category])) {
                throw new KvDataError("Für die Steuerkategorie $category sind verschiedene Befreiungsgründe angegeben; "
                    . 'eine E-Rechnung erlaubt nur einen je Kategorie.');
            }
            $seen[$category] = true;
        }
    }
}
