<?php
// Functions the rule tests call through php:function() where XPath 1.0 has no equivalent.
final class KvXPath
{
    // XPath 2.0 matches(): an XML Schema regular expression, unanchored, searched in the text.
    public static function matches(string $text, string $pattern): bool
    {
        $result = preg_match('/' . str_replace('/', '\/', $pattern) . '/uD', $text);
        if ($result === false) {
            throw new RuntimeException('invalid regular expression in rule: ' . $pattern);
        }
        return $result === 1;
    }
}
