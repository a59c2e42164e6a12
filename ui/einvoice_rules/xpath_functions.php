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

    // XPath 2.0 general comparison of untyped nodes with a number: true when any node's value,
    // read as xs:double, compares so.
    public static function compare(array $nodes, string $operator, float $value): bool
    {
        foreach ($nodes as $node) {
            $x = KvXsDouble::parse($node->textContent);
            $holds = match ($operator) {
                '=' => $x == $value,
                '!=' => $x != $value,
                '>' => $x > $value,
                '>=' => $x >= $value,
                '<' => $x < $value,
                '<=' => $x <= $value,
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
            $x = KvXsDouble::parse($node->textContent);
            if ($x == KvXsDouble::roundCents($x)) {
                return true;
            }
        }
        return false;
    }
}
