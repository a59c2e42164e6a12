<?php
// Exact decimal arithmetic for the sum rules, as xs:decimal computes it (bcmath on decimal strings).
final class KvDecimal
{
    private const SCALE = 20;

    // The decimal value of an amount text, or null when there is none; text that is no decimal is an
    // error, as the cast to xs:decimal is.
    public static function parse(?string $text): ?string
    {
        if ($text === null) {
            return null;
        }
        $t = trim($text);
        if (!preg_match('/^[+-]?(\d+(\.\d*)?|\.\d+)$/', $t)) {
            throw new RuntimeException('not a decimal number: "' . $text . '"');
        }
        return bcadd($t, '0', self::SCALE);
    }

    public static function add(string ...$values): string
    {
        $sum = '0';
        foreach ($values as $v) {
            $sum = bcadd($sum, $v, self::SCALE);
        }
        return $sum;
    }

    public static function sub(string $a, string $b): string { return bcsub($a, $b, self::SCALE); }
    public static function mul(string $a, string $b): string { return bcmul($a, $b, self::SCALE); }
    public static function div(string $a, string $b): string { return bcdiv($a, $b, self::SCALE); }
    public static function abs(string $a): string { return bccomp($a, '0', self::SCALE) < 0 ? bcmul($a, '-1', self::SCALE) : $a; }
    public static function cmp(string $a, string $b): int { return bccomp($a, $b, self::SCALE); }
    public static function eq(string $a, string $b): bool { return bccomp($a, $b, self::SCALE) === 0; }

    // XPath round(): to the nearest integer, halves towards positive infinity.
    public static function round(string $a): string
    {
        $shifted = bcadd($a, '0.5', self::SCALE);
        $truncated = bcadd($shifted, '0', 0);
        if (bccomp($shifted, '0', self::SCALE) < 0 && bccomp($truncated, $shifted, self::SCALE) !== 0) {
            $truncated = bcsub($truncated, '1', 0);
        }
        return bcadd($truncated, '0', self::SCALE);
    }

    // round(x * 100) div 100, the rules' rounding to cents.
    public static function roundCents(string $a): string
    {
        return self::div(self::round(self::mul($a, '100')), '100');
    }
}
