<?php
// Functions the rule tests call through php:function() where XPath 1.0 has no equivalent.
require_once __DIR__ . '/xs_double.php';

final class KvXPath
{
    public const FUNCTIONS = ['KvXPath::matches', 'KvXPath::compare', 'KvXPath::hasAtMostCents'];

    // XPath 2.0 matches(): an XML Schema regular expression, unanchored, searched in the text.
    public static function matches(string $text, string $pattern): bool
    {
        $result = preg_match('/' . str_replace('/', '\/', $pattern) . '/uD', $text);
        if ($result === false) {
            throw new RuntimeException('invalid regular expression in rule: ' . $pattern);
        }
        return $result === 1;
    }

    // XPath 2.0 general comparison of untyped nodes with an integer literal: true when any node's
    // value compares so. A value in integer form compares as an integer ("-0" equals 0); any other
    // is read as xs:double and ordered as the official tests order it ("-0.00" is below 0).
    public static function compare(array $nodes, string $operator, float $integer): bool
    {
        foreach ($nodes as $node) {
            $text = trim($node->textContent, " \t\r\n");
            $order = preg_match('/^[+-]?\d+$/D', $text)
                ? ((float) $text + 0.0) <=> $integer
                : KvXsDouble::orderUntyped(KvXsDouble::parse($text), $integer);
            $holds = $order !== null && match ($operator) {
                '=' => $order === 0,
                '!=' => $order !== 0,
                '>' => $order > 0,
                '>=' => $order >= 0,
                '<' => $order < 0,
                '<=' => $order <= 0,
                default => throw new LogicException('unknown comparison ' . $operator),
            };
            if ($holds) {
                return true;
            }
        }
        return false;
    }

    // ". = round(. * 100) div 100" on an untyped amount: its double has no digits beyond cents.
    public static function hasAtMostCents(array $nodes): bool
    {
        foreach ($nodes as $node) {
            if (KvXsDouble::untypedEquals($node->textContent, KvXsDouble::roundCents(KvXsDouble::parse($node->textContent)))) {
                return true;
            }
        }
        return false;
    }
}
