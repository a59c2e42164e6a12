<?php
// Rules whose official tests use XPath 2.0 arithmetic (xs:decimal, every ... satisfies, abs) or
// sequences: each written out here with exact decimals where the official test casts to xs:decimal,
// and with doubles where it computes with untyped values (sum() of elements, an element in a product). Keyed by rule id; a closure gets the rule
// context and the node the rule fired on and returns whether the invoice satisfies the rule.
require_once __DIR__ . '/computed_helpers.php';

return [
    // Sum of Invoice line net amount = Σ Invoice line net amount.
    'BR-CO-10' => static function (KvRuleContext $c, DOMNode $at): bool {
        $total = $c->decimal('ram:LineTotalAmount', $at);
        return $total !== null && KvDecimal::eq($total, KvDecimal::roundCents($c->sum(
            '../../ram:IncludedSupplyChainTradeLineItem/ram:SpecifiedLineTradeSettlement/ram:SpecifiedTradeSettlementLineMonetarySummation/ram:LineTotalAmount', $at)));
    },
    // Sum of allowances on document level = Σ Document level allowance amount.
    'BR-CO-11' => static function (KvRuleContext $c, DOMNode $at): bool {
        $allowances = KV_HEADER_SETTLEMENT . '/ram:SpecifiedTradeAllowanceCharge[' . KV_IS_ALLOWANCE . ']';
        if (!$c->exists($allowances, $at) && !$c->exists('ram:AllowanceTotalAmount', $at)) {
            return true;
        }
        return $c->anyEqualsDouble('ram:AllowanceTotalAmount', $at, KvXsDouble::roundCentsByTens($c->sumDouble($allowances . '/ram:ActualAmount[1]', $at)));
    },
    // Sum of charges on document level = Σ Document level charge amount.
    'BR-CO-12' => static function (KvRuleContext $c, DOMNode $at): bool {
        $charges = KV_HEADER_SETTLEMENT . '/ram:SpecifiedTradeAllowanceCharge[' . KV_IS_CHARGE . ']';
        if (!$c->exists($charges, $at) && !$c->exists('ram:ChargeTotalAmount', $at)) {
            return true;
        }
        return $c->anyEqualsDouble('ram:ChargeTotalAmount', $at, KvXsDouble::roundCentsByTens($c->sumDouble($charges . '/ram:ActualAmount[1]', $at)));
    },
    // Invoice total amount without VAT = line net sum - allowances + charges.
    'BR-CO-13' => static fn(KvRuleContext $c, DOMNode $at): bool => KvOneFormHolds($c, $at,
        'TaxBasisTotalAmount', 'LineTotalAmount', ['AllowanceTotalAmount' => -1, 'ChargeTotalAmount' => +1],
        [KvDecimal::class, 'roundCents']),
    // Invoice total VAT amount = Σ VAT category tax amount.
    'BR-CO-14' => static function (KvRuleContext $c, DOMNode $at): bool {
        $sum = $c->sumDouble(KV_HEADER_SETTLEMENT . '/ram:ApplicableTradeTax/ram:CalculatedAmount', $at);
        return KvXsDouble::untypedEquals($at->textContent, KvXsDouble::roundCentsByTens($sum));
    },
    // Invoice total amount with VAT = total without VAT + total VAT (in the invoice currency).
    'BR-CO-15' => static function (KvRuleContext $c, DOMNode $at): bool {
        $grand = $c->decimal('(' . KV_MONETARY_SUMMATION . '/ram:GrandTotalAmount)[1]', $at);
        $basis = $c->decimal('(' . KV_MONETARY_SUMMATION . '/ram:TaxBasisTotalAmount)[1]', $at);
        foreach ($c->nodes(KV_HEADER_SETTLEMENT . '/ram:InvoiceCurrencyCode', $at) as $currency) {
            $taxes = array_values(array_filter($c->nodes(KV_MONETARY_SUMMATION . '/ram:TaxTotalAmount', $at),
                static fn(DOMElement $t) => $t->getAttribute('currencyID') === $currency->textContent && $t->hasAttribute('currencyID')));
            $holds = false;
            if ($grand !== null && $basis !== null) {
                if (count($taxes) === 1) {
                    $holds = KvDecimal::eq($grand, KvDecimal::roundCents(KvDecimal::add($basis, KvDecimal::parse($taxes[0]->textContent))));
                }
                $holds = $holds || KvDecimal::eq($grand, $basis);
            }
            if (!$holds) {
                return false;
            }
        }
        return true;
    },
    // Amount due for payment = total with VAT - paid amount + rounding amount.
    'BR-CO-16' => static fn(KvRuleContext $c, DOMNode $at): bool => KvOneFormHolds($c, $at,
        'DuePayableAmount', 'GrandTotalAmount', ['TotalPrepaidAmount' => -1, 'RoundingAmount' => +1],
        static fn(string $v): string => $v),
    // VAT category tax amount = VAT category taxable amount x (VAT category rate / 100), rounded.
    'BR-CO-17' => static function (KvRuleContext $c, DOMNode $at): bool {
        $isVat = $c->test("normalize-space(translate(ram:TypeCode, 'vat', 'VAT')) = 'VAT'", $at);
        $rate = $isVat ? $c->decimal('ram:RateApplicablePercent', $at) : null;
        $calculated = $c->decimal('ram:CalculatedAmount', $at);
        $basis = $c->decimal('ram:BasisAmount', $at);
        if ($calculated === null) {
            return false;
        }
        if ($rate === null) {
            return KvDecimal::eq(KvDecimal::round($calculated), '0');
        }
        if (KvDecimal::eq(KvDecimal::round($rate), '0')) {
            return KvDecimal::eq(KvDecimal::round($calculated), '0');
        }
        if ($basis === null) {
            return false;
        }
        $expected = KvDecimal::roundCents(KvDecimal::mul(KvDecimal::abs($basis), KvDecimal::div($rate, '100')));
        return KvWithinOne($calculated, $expected, true);
    },
    // Standard rated VAT category tax amount = taxable amount x rate, within one unit. The official
    // test multiplies by the untyped rate, which makes the product, its rounding and the comparison
    // doubles (25.00 x 5.1 is 127.49999999999999 there, not 127.5).
    'BR-S-09' => static function (KvRuleContext $c, DOMNode $at): bool {
        $calculated = $c->decimal('../ram:CalculatedAmount', $at);
        $basis = $c->decimal('../ram:BasisAmount', $at);
        $rate = $c->untypedDouble('../ram:RateApplicablePercent', $at);
        if ($calculated === null || $basis === null || $rate === null) {
            return false;
        }
        $expected = KvXsDouble::round(KvXsDouble::fromDecimal(KvDecimal::abs($basis)) * $rate) / 100;
        $low = KvXsDouble::fromDecimal(KvDecimal::sub(KvDecimal::abs($calculated), '1'));
        $high = KvXsDouble::fromDecimal(KvDecimal::add(KvDecimal::abs($calculated), '1'));
        return $low < $expected && $high > $expected;
    },
    'BR-S-08' => KvBasisPerRate('S'),
    'BR-AF-08' => KvBasisPerRate('L'),
    'BR-AG-08' => KvBasisPerRate('M'),
    'BR-Z-08' => KvBasisWithinOne('Z'),
    'BR-E-08' => KvBasisWithinOne('E'),
    'BR-AE-08' => KvBasisWithinOne('AE'),
    'BR-IC-08' => KvBasisWithinOne('K'),
    'BR-G-08' => KvBasisWithinOne('G'),
    // Not subject to VAT: BT-116 equals the category basis exactly.
    'BR-O-08' => static fn(KvRuleContext $c, DOMNode $at): bool
        => $c->anyEqualsDouble('ram:BasisAmount', $at, KvXsDouble::fromDecimal(KvCategoryBasis($c, $at, 'O', null))),
    // All VAT due date type codes of the invoice are the same.
    'CII-SR-462' => static function (KvRuleContext $c, DOMNode $at): bool {
        $codes = array_map(static fn(DOMNode $n) => $n->textContent, $c->nodes('//ram:ApplicableTradeTax/ram:DueDateTypeCode', $at));
        return count(array_unique($codes)) <= 1;
    },
];
