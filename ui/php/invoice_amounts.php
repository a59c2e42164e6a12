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
    // False for a rate its category does not allow (above 0 % in a zero-rate category, 0 % in S).
    public bool $rateFitsCategory = true;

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
            $tax->rateFitsCategory = $tax->category === 'S' ? KvCompare($rate, '0') > 0
                : !in_array($tax->category, KV_ZERO_RATE_CATEGORIES, true) || KvCompare($rate, '0') === 0;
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

// VAT entered so that no e-invoice can carry it: a rate its category does not allow ("rate"), or
// different exemption reasons within one exempt category ("exemption"). The amounts are computed all
// the same, so that the refusal names these beside everything else the invoice lacks.
final class KvTaxMismatch
{
    /** @param string[] $items what carries it: "Position 1", "Abschlag 2", "Zuschlag 3" */
    public function __construct(public string $kind, public string $category, public array $items) {}
}

class KvTaxGroup
{
    public KvTax $tax;
    /** @var string[] the positions, allowances and charges of the group */
    public array $items = [];
    public string $lineSum = '0';
    public string $base = '0';
    public string $amount = '0.00';
}

class KvInvoiceAmounts
{
    public array $lines = [];
    public array $allowanceCharges = [];
    public array $groups = [];  // KvTaxGroup by key, in order of first use
    /** @var KvTaxMismatch[] */
    public array $taxMismatches = [];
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
            $group = $amounts->Group($line->tax, $what);
            $group->lineSum = KvAdd($group->lineSum, $line->net);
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
            $group = $amounts->Group($entry->tax, $what);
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
        $amounts->FindTaxMismatches();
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

    private function Group(KvTax $tax, string $item): KvTaxGroup
    {
        $key = $tax->Key();
        if (!isset($this->groups[$key])) {
            $this->groups[$key] = new KvTaxGroup();
            $this->groups[$key]->tax = $tax;
        }
        $this->groups[$key]->items[] = $item;
        return $this->groups[$key];
    }

    // Rates that do not fit their category, by category; and, since EN 16931 allows one VAT group of
    // each exempt category, an exempt category whose items give different reasons.
    private function FindTaxMismatches(): void
    {
        $unfit = [];
        $byExemptCategory = [];
        foreach ($this->groups as $group) {
            $category = $group->tax->category;
            if (!$group->tax->rateFitsCategory) {
                $unfit[$category] = array_merge($unfit[$category] ?? [], $group->items);
            }
            if (isset(KV_DEFAULT_EXEMPTIONS[$category])) {
                $byExemptCategory[$category][] = $group;
            }
        }
        foreach ($unfit as $category => $items) {
            $this->taxMismatches[] = new KvTaxMismatch('rate', $category, $items);
        }
        foreach ($byExemptCategory as $category => $groups) {
            if (count(array_unique(array_map(static fn(KvTaxGroup $g) => $g->tax->reasonCode . '|' . $g->tax->reason, $groups))) > 1) {
                $this->taxMismatches[] = new KvTaxMismatch('exemption', $category,
                    array_merge(...array_map(static fn(KvTaxGroup $g) => $g->items, $groups)));
            }
        }
    }
}
