<?php
// A rule test is evaluated once per node its rule fires on. Parts of a test that do not depend on
// that node (absolute paths such as "/rsm:CrossIndustryInvoice/.../ram:InvoiceCurrencyCode") would be
// evaluated again for every node, which makes a check of n invoice lines cost n x n. This splits a
// test at its top-level "or" and "and", evaluates each part that reads no context once, and puts its
// truth value in its place: the same result, with the cost of each node's own parts only.
final class KvContextFreeParts
{
    // Functions that read the context node when called without an argument.
    private const CONTEXT_FUNCTIONS = ['name', 'local-name', 'namespace-uri', 'string', 'string-length',
        'normalize-space', 'number', 'position', 'last', 'lang'];
    private const NODE_TYPES = ['node', 'text', 'comment', 'processing-instruction'];

    /** @var array<string, string> test => test with its context-free parts decided */
    private array $reduced = [];

    /** @param Closure(string): bool $evaluateOnce decides a context-free part */
    public function __construct(private Closure $evaluateOnce) {}

    public function Reduce(string $test): string
    {
        return $this->reduced[$test] ??= $this->ReduceExpression($test);
    }

    private function ReduceExpression(string $expression): string
    {
        $inner = self::WithoutOuterParentheses(trim($expression));
        foreach (['or', 'and'] as $operator) {
            $parts = self::SplitTopLevel($inner, $operator);
            if (count($parts) > 1) {
                return '(' . implode(" $operator ", array_map(fn(string $p) => $this->ReduceExpression($p), $parts)) . ')';
            }
        }
        // A part that calls back into PHP may fail; it is left where the original order decides.
        if (!str_contains($inner, 'php:function') && self::IsContextFree($inner)) {
            return ($this->evaluateOnce)($inner) ? 'true()' : 'false()';
        }
        return '(' . $inner . ')';
    }

    /** @return string[] the branches of a top-level union ("a | b"), or the expression alone */
    public static function UnionBranches(string $expression): array
    {
        return array_map('trim', self::SplitTopLevel(trim($expression), '|'));
    }

    /** @return string[] tokens: literals, names, numbers and single or double punctuation */
    private static function Tokens(string $expression): array
    {
        preg_match_all('/"[^"]*"|\'[^\']*\'|\d+(?:\.\d*)?|\.\d+|[A-Za-z_][\w.-]*(?::(?:[A-Za-z_][\w.-]*|\*))?|\/\/|::|!=|<=|>=|\.\.|\S/',
            $expression, $m);
        return $m[0];
    }

    private static function SplitTopLevel(string $expression, string $operator): array
    {
        $parts = [];
        $depth = 0;
        $start = 0;
        $offset = 0;
        $previous = null;
        foreach (self::Tokens($expression) as $token) {
            $position = strpos($expression, $token, $offset);
            $offset = $position + strlen($token);
            if ($token === '(' || $token === '[') {
                $depth++;
            } elseif ($token === ')' || $token === ']') {
                $depth--;
            } elseif ($depth === 0 && $token === $operator && self::EndsOperand($previous)) {
                $parts[] = substr($expression, $start, $position - $start);
                $start = $offset;
            }
            $previous = $token;
        }
        $parts[] = substr($expression, $start);
        return $parts;
    }

    private static function WithoutOuterParentheses(string $expression): string
    {
        while (str_starts_with($expression, '(') && str_ends_with($expression, ')')) {
            $depth = 0;
            $tokens = self::Tokens($expression);
            foreach ($tokens as $i => $token) {
                $depth += $token === '(' || $token === '[' ? 1 : ($token === ')' || $token === ']' ? -1 : 0);
                if ($depth === 0 && $i < count($tokens) - 1) {
                    return $expression;  // the first parenthesis closes before the end
                }
            }
            $expression = trim(substr($expression, 1, -1));
        }
        return $expression;
    }

    // Whether a token can end an operand, so that a following "and"/"or"/"*" is an operator.
    private static function EndsOperand(?string $token): bool
    {
        return $token !== null && ($token === ')' || $token === ']' || $token === '.' || $token === '..' || $token === '*'
            || $token[0] === '"' || $token[0] === "'" || ctype_digit($token[0]) || preg_match('/^[A-Za-z_]/', $token));
    }

    // No part of the expression outside predicates reads the context node: every path starts at
    // the root, and no context-reading function is called without arguments.
    public static function IsContextFree(string $expression): bool
    {
        $tokens = self::Tokens($expression);
        $predicateDepth = 0;
        $previous = null;
        foreach ($tokens as $i => $token) {
            $next = $tokens[$i + 1] ?? null;
            if ($token === '[') {
                $predicateDepth++;
            } elseif ($token === ']') {
                $predicateDepth--;
            } elseif ($predicateDepth === 0) {
                $afterStep = in_array($previous, ['/', '//', '::', '@'], true);
                if ($token === '.' || $token === '..') {
                    return false;
                }
                if ($token === '@' && !$afterStep) {
                    return false;
                }
                if ($token === '*' && !$afterStep && !self::EndsOperand($previous)) {
                    return false;  // a name test, not a multiplication
                }
                if (preg_match('/^[A-Za-z_]/', $token) && !$afterStep) {
                    $isOperator = in_array($token, ['and', 'or', 'div', 'mod'], true) && self::EndsOperand($previous);
                    if ($next === '(') {
                        if (in_array($token, self::NODE_TYPES, true)
                            || (in_array($token, self::CONTEXT_FUNCTIONS, true) && ($tokens[$i + 2] ?? null) === ')')) {
                            return false;
                        }
                    } elseif (!$isOperator) {
                        return false;  // a relative path's first step (or an axis such as self::)
                    }
                }
            }
            $previous = $token;
        }
        return true;
    }
}
