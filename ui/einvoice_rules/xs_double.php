<?php
// The official rules compare and compute many amounts as xs:double: an element's text cast to a
// double, as XPath 2.0 does it (a leading "+" and an exponent allowed, text that is no number an
// error), and fn:round with halves towards positive infinity. XPath 1.0's own number reading is
// neither exact nor accepts "+", so the rules that depend on it go through here.
final class KvXsDouble
{
    public static function parse(string $text): float
    {
        $t = trim($text, " \t\r\n");
        if (preg_match('/^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$/D', $t)) {
            return (float) $t;  // strtod: correctly rounded
        }
        return match ($t) {
            'INF', '+INF' => INF,
            '-INF' => -INF,
            'NaN' => NAN,
            default => throw new RuntimeException('cannot convert "' . $text . '" to xs:double'),
        };
    }

    // The double nearest to an exact decimal text (as a decimal is promoted to a double).
    public static function fromDecimal(string $decimal): float
    {
        return (float) $decimal;
    }

    // fn:round on a double. The fraction x - floor(x) is exact for doubles, so no half is lost.
    public static function round(float $x): float
    {
        if (is_nan($x) || is_infinite($x) || $x == 0.0) {
            return $x;
        }
        $magnitude = abs($x);
        $whole = floor($magnitude);
        $fraction = $magnitude - $whole;
        if ($x > 0) {
            return $fraction >= 0.5 ? $whole + 1 : $whole;
        }
        return -($fraction > 0.5 ? $whole + 1 : $whole);
    }

    // round(x * 100) div 100 in doubles, as the rules round to cents when a term is a double.
    public static function roundCents(float $x): float
    {
        return self::round($x * 100) / 100;
    }

    // round(x * 10 * 10) div 100: the form most sum rules write, which rounds twice on the way.
    public static function roundCentsByTens(float $x): float
    {
        return self::round($x * 10 * 10) / 100;
    }

    // sum() over untyped values: each cast to a double, added in document order. The sum of one
    // value is that value, so a lone "-0.00" stays a negative zero.
    public static function sum(array $texts): float
    {
        if ($texts === []) {
            return 0.0;
        }
        $sum = self::parse(array_shift($texts));
        foreach ($texts as $text) {
            $sum += self::parse($text);
        }
        return $sum;
    }

    // How the official tests order an element's untyped value, read as a double, against a number:
    // as Java orders doubles, a negative zero ("-0.00") below every positive zero and equal to none.
    // -1, 0 or 1; null when either is NaN, which compares with nothing.
    public static function orderUntyped(float $untyped, float $number): ?int
    {
        if (is_nan($untyped) || is_nan($number)) {
            return null;
        }
        if ($untyped != $number) {
            return $untyped < $number ? -1 : 1;
        }
        return (int) self::isNegativeZero($number) - (int) self::isNegativeZero($untyped);
    }

    public static function untypedEquals(string $text, float $number): bool
    {
        return self::orderUntyped(self::parse($text), $number) === 0;
    }

    private static function isNegativeZero(float $x): bool
    {
        return $x == 0.0 && fdiv(1.0, $x) < 0;
    }
}
