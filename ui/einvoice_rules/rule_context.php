<?php
// What a rule test sees: the invoice's XPath with the CII prefixes, and the few value helpers the
// computed rules share.
require_once __DIR__ . '/decimal.php';
require_once __DIR__ . '/xpath_functions.php';
require_once __DIR__ . '/context_free_parts.php';

final class KvRuleContext
{
    public const NAMESPACES = [
        'rsm' => 'urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100',
        'ram' => 'urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100',
        'udt' => 'urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100',
        'qdt' => 'urn:un:unece:uncefact:data:standard:QualifiedDataType:100',
    ];

    public readonly DOMXPath $xp;
    private KvContextFreeParts $contextFree;

    public function __construct(DOMDocument $doc)
    {
        $this->xp = new DOMXPath($doc);
        foreach (self::NAMESPACES as $prefix => $uri) {
            $this->xp->registerNamespace($prefix, $uri);
        }
        $this->xp->registerNamespace('php', 'http://php.net/xpath');
        $this->xp->registerPhpFunctions(KvXPath::FUNCTIONS);
        $this->contextFree = new KvContextFreeParts(fn(string $part): bool => (bool) $this->evaluate('boolean(' . $part . ')'));
    }

    // Evaluates an XPath 1.0 expression; a malformed expression or a failing function is an error.
    public function evaluate(string $expression, ?DOMNode $at = null): mixed
    {
        set_error_handler(static function (int $no, string $message) use ($expression): bool {
            throw new RuntimeException($message . ' in ' . $expression);
        });
        try {
            $result = $at === null ? $this->xp->evaluate($expression) : $this->xp->evaluate($expression, $at);
        } finally {
            restore_error_handler();
        }
        return $result;
    }

    // A rule test at one node; the parts that do not read the node are decided once per invoice.
    public function test(string $expression, DOMNode $at): bool
    {
        return (bool) $this->evaluate('boolean(' . $this->contextFree->Reduce($expression) . ')', $at);
    }

    /** @return DOMNode[] */
    public function nodes(string $expression, ?DOMNode $at = null): array
    {
        $result = $this->evaluate($expression, $at);
        return $result instanceof DOMNodeList ? iterator_to_array($result) : [];
    }

    /**
     * The nodes a rule's context names, each once, a union's branches one after the other. libxml2
     * merges a union's node sets by comparing every node of one with every node of the other and
     * then sorts them into document order by walking siblings; over the thousands of invoice lines
     * that a union such as "LineID | SellerAssignedID" names, both grow with the square of the lines.
     * A rule runs each node on its own, so the order across branches does not matter.
     * @return DOMNode[]
     */
    public function contextNodes(string $expression): array
    {
        $branches = KvContextFreeParts::UnionBranches($expression);
        if (count($branches) === 1) {
            return $this->nodes($expression);
        }
        $nodes = [];
        foreach ($branches as $branch) {
            foreach ($this->nodes($branch) as $node) {
                $nodes[spl_object_id($node)] = $node;
            }
        }
        return array_values($nodes);
    }

    public function exists(string $expression, DOMNode $at): bool
    {
        return $this->nodes($expression, $at) !== [];
    }

    // The decimal value of the one node, or null when there is none; more than one is an error, as
    // the cast of a sequence to xs:decimal is (write "[1]" where the rule takes the first).
    public function decimal(string $expression, DOMNode $at): ?string
    {
        $nodes = $this->nodes($expression, $at);
        if (count($nodes) > 1) {
            throw new RuntimeException('a sequence of more than one item is not allowed as a decimal: ' . $expression);
        }
        return $nodes === [] ? null : KvDecimal::parse($nodes[0]->textContent);
    }

    // The one node's text read as xs:double (how the official tests use an element in arithmetic
    // with an untyped operand), or null when there is none; more than one is an error.
    public function untypedDouble(string $expression, DOMNode $at): ?float
    {
        $nodes = $this->nodes($expression, $at);
        if (count($nodes) > 1) {
            throw new RuntimeException('a sequence of more than one item is not allowed in arithmetic: ' . $expression);
        }
        return $nodes === [] ? null : KvXsDouble::parse($nodes[0]->textContent);
    }

    // sum() of untyped nodes: a double.
    public function sumDouble(string $expression, DOMNode $at): float
    {
        return KvXsDouble::sum(array_map(static fn(DOMNode $n) => $n->textContent, $this->nodes($expression, $at)));
    }

    // General comparison of untyped nodes with a double: true when any node equals it.
    public function anyEqualsDouble(string $expression, DOMNode $at, float $value): bool
    {
        foreach ($this->nodes($expression, $at) as $node) {
            if (KvXsDouble::untypedEquals($node->textContent, $value)) {
                return true;
            }
        }
        return false;
    }

    /** @return string[] decimal values of all nodes */
    public function decimals(string $expression, DOMNode $at): array
    {
        return array_map(static fn(DOMNode $n) => KvDecimal::parse($n->textContent), $this->nodes($expression, $at));
    }

    public function sum(string $expression, DOMNode $at): string
    {
        return KvDecimal::add(...$this->decimals($expression, $at));
    }

    // XPath's general comparison: true when any of the nodes equals the value.
    public function anyEquals(string $expression, DOMNode $at, string $value): bool
    {
        foreach ($this->decimals($expression, $at) as $v) {
            if (KvDecimal::eq($v, $value)) {
                return true;
            }
        }
        return false;
    }
}
