<?php
// The refusal lines of VAT that no e-invoice can carry as entered (KvTaxMismatch): which positions,
// allowances or charges, what they need, and the field of the document where their rate is chosen.

require_once __DIR__ . '/entry_places.php';
require_once __DIR__ . '/invoice_amounts.php';

// Rules of the written invoice that only repeat such a mismatch, by category: the rate of a line,
// an allowance and a charge, and the one VAT group an exempt category may have.
const KV_CATEGORY_RULE_PREFIX = ['S' => 'BR-S', 'Z' => 'BR-Z', 'E' => 'BR-E', 'AE' => 'BR-AE', 'K' => 'BR-IC',
    'G' => 'BR-G', 'O' => 'BR-O', 'L' => 'BR-AF', 'M' => 'BR-AG'];

/** @param KvTaxMismatch[] $mismatches @return KvMissingEntry[] */
function KvTaxMismatchEntries(array $mismatches, KvEntryPlaces $at): array
{
    $entries = [];
    foreach ($mismatches as $mismatch) {
        $category = $mismatch->category;
        $prefix = KV_CATEGORY_RULE_PREFIX[$category];
        $items = KvItemList($mismatch->items);
        $place = KvTaxFieldsOf($mismatch->items, $at);
        if ($mismatch->kind === 'rate') {
            $entries[] = new KvMissingEntry(
                "für $items einen Steuersatz " . ($category === 'S' ? 'über 0 %' : 'von 0 %') . " (Steuerkategorie $category)",
                $place, KvRateTermsOf($mismatch->items), ["$prefix-05", "$prefix-06", "$prefix-07"]);
        } else {
            $entries[] = new KvMissingEntry(
                "einen gemeinsamen Befreiungsgrund für $items (Steuerkategorie $category; eine E-Rechnung erlaubt nur einen je Kategorie)",
                $place . ' und ' . $at->CompanyTable('Steuersätze', 'Befreiungsgrund (bei steuerfreien Umsätzen)'),
                'BT-120, BT-121', ["$prefix-01", "$prefix-08", "$prefix-10"]);
        }
    }
    return $entries;
}

// "Position 1", "Position 1 und Abschlag 2", "Position 1, Position 3 und Zuschlag 4".
function KvItemList(array $items): string
{
    $last = array_pop($items);
    return $items === [] ? $last : implode(', ', $items) . ' und ' . $last;
}

// The fields where the rates of these items are chosen: the positions' and the allowances' column.
function KvTaxFieldsOf(array $items, KvEntryPlaces $at): string
{
    $fields = [];
    if (array_filter($items, static fn(string $i) => str_starts_with($i, 'Position ')) !== []) {
        $fields[] = $at->Document('Positionen', 'USt.');
    }
    if (array_filter($items, static fn(string $i) => !str_starts_with($i, 'Position ')) !== []) {
        $fields[] = $at->Document('Rabatte, Zuschläge und Versand', 'USt.');
    }
    return implode(' und ', $fields);
}

// The business terms of the rates: of a line, an allowance, a charge.
const KV_RATE_TERMS = ['Position' => 'BT-152', 'Abschlag' => 'BT-96', 'Zuschlag' => 'BT-103'];

function KvRateTermsOf(array $items): string
{
    $kinds = array_map(static fn(string $item) => strtok($item, ' '), $items);
    return implode(', ', array_filter(KV_RATE_TERMS, static fn(string $kind) => in_array($kind, $kinds, true), ARRAY_FILTER_USE_KEY));
}
