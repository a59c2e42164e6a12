<?php
// What the computed rules share: the paths of the settlement parts, the category basis of the VAT
// breakdown rules, and the total forms of BR-CO-13 and BR-CO-16.
require_once __DIR__ . '/rule_context.php';
require_once __DIR__ . '/xs_double.php';

const KV_HEADER_SETTLEMENT = '/rsm:CrossIndustryInvoice/rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeSettlement';
const KV_LINE_SETTLEMENTS = '/rsm:CrossIndustryInvoice/rsm:SupplyChainTradeTransaction/ram:IncludedSupplyChainTradeLineItem/ram:SpecifiedLineTradeSettlement';
const KV_MONETARY_SUMMATION = KV_HEADER_SETTLEMENT . '/ram:SpecifiedTradeSettlementHeaderMonetarySummation';
const KV_IS_CHARGE = "ram:ChargeIndicator/udt:Indicator[normalize-space(.) = 'true' or normalize-space(.) = '1']";
const KV_IS_ALLOWANCE = "ram:ChargeIndicator/udt:Indicator[normalize-space(.) = 'false' or normalize-space(.) = '0']";

// Sum of the line net amounts, document charges and document allowances of one VAT category
// (and rate, when given), each rounded to cents: the basis the category's BT-116 must equal.
function KvCategoryBasis(KvRuleContext $c, DOMNode $at, string $category, ?string $rate): string
{
    $lines = [];
    $charges = [];
    $allowances = [];
    foreach ($c->nodes(KV_LINE_SETTLEMENTS . "[ram:ApplicableTradeTax/ram:CategoryCode = '$category']") as $line) {
        if ($rate === null || KvAnyRateEquals($c, $line, 'ram:ApplicableTradeTax/ram:RateApplicablePercent', $rate)) {
            $lines[] = $c->sum('ram:SpecifiedTradeSettlementLineMonetarySummation/ram:LineTotalAmount', $line);
        }
    }
    foreach ($c->nodes(KV_HEADER_SETTLEMENT . "/ram:SpecifiedTradeAllowanceCharge[ram:CategoryTradeTax/ram:CategoryCode = '$category']") as $ac) {
        if ($rate !== null && !KvAnyRateEquals($c, $ac, 'ram:CategoryTradeTax/ram:RateApplicablePercent', $rate)) {
            continue;
        }
        $amount = $c->decimal('ram:ActualAmount[1]', $ac);
        if ($amount === null) {
            continue;
        }
        if ($c->exists(KV_IS_CHARGE, $ac)) {
            $charges[] = $amount;
        } elseif ($c->exists(KV_IS_ALLOWANCE, $ac)) {
            $allowances[] = $amount;
        }
    }
    return KvDecimal::sub(
        KvDecimal::add(KvDecimal::roundCents(KvDecimal::add(...$lines)), KvDecimal::roundCents(KvDecimal::add(...$charges))),
        KvDecimal::roundCents(KvDecimal::add(...$allowances)));
}

function KvAnyRateEquals(KvRuleContext $c, DOMNode $at, string $expression, string $rate): bool
{
    foreach ($c->decimals($expression, $at) as $r) {
        if (KvDecimal::eq($r, $rate)) {
            return true;
        }
    }
    return false;
}

// BR-x-08 with a rate: for every rate of the category, BT-116 equals the category basis.
// The rate and basis are read relative to the context's parent, as the official test does.
function KvBasisPerRate(string $category): Closure
{
    return static function (KvRuleContext $c, DOMNode $at) use ($category): bool {
        $parent = $at->parentNode;
        foreach ($c->decimals('ram:RateApplicablePercent', $parent) as $rate) {
            if (!$c->anyEqualsDouble('ram:BasisAmount', $parent, KvXsDouble::fromDecimal(KvCategoryBasis($c, $at, $category, $rate)))) {
                return false;
            }
        }
        return true;
    };
}

// BR-x-08 without a rate: BT-116 within one unit of the category basis. The untyped BT-116 minus
// one is a double there, and the exact basis is compared as a double.
function KvBasisWithinOne(string $category): Closure
{
    return static function (KvRuleContext $c, DOMNode $at) use ($category): bool {
        $basis = $c->untypedDouble('../ram:BasisAmount', $at);
        if ($basis === null) {
            return false;
        }
        $expected = KvXsDouble::fromDecimal(KvCategoryBasis($c, $at, $category, null));
        return $basis - 1 < $expected && $basis + 1 > $expected;
    };
}

// Totals with optional terms: the first listed form whose terms are all present must hold.
function KvTotalEquals(KvRuleContext $c, DOMNode $at, string $total, array $plus, array $minus): bool
{
    $value = $c->decimal("ram:{$total}[1]", $at);
    if ($value === null) {
        return false;
    }
    $expected = '0';
    foreach ($plus as $name) {
        $expected = KvDecimal::add($expected, $c->decimal("ram:{$name}[1]", $at));
    }
    foreach ($minus as $name) {
        $expected = KvDecimal::sub($expected, $c->decimal("ram:{$name}[1]", $at));
    }
    return KvDecimal::eq($value, $expected);
}

// Each form lists its terms; a term absent from the invoice makes its forms inapplicable, and the
// form that leaves it out applies only when it is absent.
function KvOneFormHolds(KvRuleContext $c, DOMNode $at, string $total, string $base, array $optional, callable $round): bool
{
    $present = [];
    foreach ($optional as $name => $sign) {
        $present[$name] = $c->exists("ram:$name", $at);
    }
    $value = $c->decimal("ram:{$total}[1]", $at);
    $baseValue = $c->decimal("ram:{$base}[1]", $at);
    if ($value === null || $baseValue === null) {
        return false;
    }
    $expected = $baseValue;
    foreach ($optional as $name => $sign) {
        if ($present[$name]) {
            $term = $c->decimal("ram:{$name}[1]", $at);
            $expected = $sign > 0 ? KvDecimal::add($expected, $term) : KvDecimal::sub($expected, $term);
        }
    }
    return KvDecimal::eq($value, $round($expected));
}

// |calculated| within one unit of the expected amount (the bounds included or not).
function KvWithinOne(string $calculated, string $expected, bool $inclusive): bool
{
    $low = KvDecimal::cmp(KvDecimal::sub(KvDecimal::abs($calculated), '1'), $expected);
    $high = KvDecimal::cmp(KvDecimal::add(KvDecimal::abs($calculated), '1'), $expected);
    return $inclusive ? $low <= 0 && $high >= 0 : $low < 0 && $high > 0;
}
