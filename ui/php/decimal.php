<?php
// Exact decimal arithmetic on decimal texts (bcmath), and the one rounding rule of the documents:
// to cents, half away from zero.

const KV_DECIMAL_SCALE = 12;

class KvDataError extends Exception
{
}

// A stored number (decimal text, or a JSON number of older data) as a plain decimal text.
// $what names the value in the error raised for anything that is no number.
function KvDecimal($value, string $what): string
{
    if ($value === null || $value === '') {
        return '0';
    }
    if (is_int($value)) {
        return (string)$value;
    }
    if (is_float($value)) {
        // The shortest text that reads back as the same float: 0.1 stays 0.1.
        $text = json_encode($value);
        if (stripos($text, 'e') !== false) {
            $text = rtrim(rtrim(number_format($value, 15, '.', ''), '0'), '.');
        }
        return KvDecimal($text, $what);
    }
    if (is_string($value)) {
        $text = trim($value);
        if (strpos($text, ',') !== false && strpos($text, '.') === false) {
            $text = str_replace(',', '.', $text);
        }
        if (preg_match('/^[+-]?(\d+(\.\d*)?|\.\d+)$/', $text)) {
            if ($text[0] === '+') {
                $text = substr($text, 1);
            }
            return bcadd($text, '0', KV_DECIMAL_SCALE);
        }
    }
    throw new KvDataError("Der Wert von $what ist keine Zahl: " . (is_scalar($value) ? (string)$value : gettype($value)));
}

// Rounded to cents, half away from zero: 2.675 -> 2.68, -2.675 -> -2.68.
function KvRound2(string $value): string
{
    $half = bccomp($value, '0', KV_DECIMAL_SCALE) < 0 ? '-0.005' : '0.005';
    $rounded = bcadd($value, $half, 2);
    return $rounded === '-0.00' ? '0.00' : $rounded;
}

function KvAdd(string $a, string $b): string
{
    return bcadd($a, $b, KV_DECIMAL_SCALE);
}

function KvSub(string $a, string $b): string
{
    return bcsub($a, $b, KV_DECIMAL_SCALE);
}

function KvMul(string $a, string $b): string
{
    return bcmul($a, $b, KV_DECIMAL_SCALE);
}

function KvPercentOf(string $base, string $percent): string
{
    return bcdiv(bcmul($base, $percent, KV_DECIMAL_SCALE), '100', KV_DECIMAL_SCALE);
}

function KvCompare(string $a, string $b): int
{
    return bccomp($a, $b, KV_DECIMAL_SCALE);
}

// A decimal text without trailing zeros ("19.000" -> "19", "0.50" -> "0.5"), as quantities and
// prices are written.
function KvPlain(string $value): string
{
    if (strpos($value, '.') !== false) {
        $value = rtrim(rtrim($value, '0'), '.');
    }
    return ($value === '' || $value === '-0') ? '0' : $value;
}

// An amount with exactly two decimals.
function KvCents(string $value): string
{
    return KvRound2($value);
}
