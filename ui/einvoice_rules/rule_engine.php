<?php
// Runs rule tables over an invoice the way Schematron does: within one pattern a node is checked
// only by the first rule whose context it matches; every failed assert becomes a finding.
require_once __DIR__ . '/rule_context.php';

final class KvFinding
{
    public function __construct(
        public string $flag,      // fatal, error, warning or information
        public string $stage,     // XML, XSD, EN16931, XRechnung, PDF
        public string $id,
        public string $text,
        public string $location = '',
    ) {}

    public function isError(): bool
    {
        return $this->flag === 'fatal' || $this->flag === 'error';
    }
}

final class KvRuleEngine
{
    /** @param array<string, Closure> $computed tests written in PHP, by rule id */
    public function __construct(private KvRuleContext $context, private array $computed) {}

    /**
     * @param array $pattern list of [context expression, list of [id, flag, XPath test or null, text]]
     * @return KvFinding[]
     */
    public function RunPattern(string $stage, array $pattern): array
    {
        $findings = [];
        // Nodes by object id; holding them keeps each node's one object, and so its id, alive. A
        // node's path is only worked out for a finding: libxml2 counts all siblings for it, which
        // costs as much as the invoice has lines.
        $claimed = [];
        foreach ($pattern as [$contextExpression, $asserts]) {
            foreach ($this->context->contextNodes($contextExpression) as $node) {
                $key = spl_object_id($node);
                if (isset($claimed[$key])) {
                    continue;
                }
                $claimed[$key] = $node;
                foreach ($asserts as [$id, $flag, $test, $text]) {
                    if (!$this->Holds($id, $test, $node)) {
                        $findings[] = new KvFinding($flag, $stage, $id, self::Describe($text, $node), $node->getNodePath());
                    }
                }
            }
        }
        return $findings;
    }

    // A rule text may name the node ({name()}) or one of its attributes ({@name}).
    private static function Describe(string $text, DOMNode $node): string
    {
        return preg_replace_callback('/\{(name\(\)|@[\w-]+)\}/', static fn(array $m): string => $m[1] === 'name()'
            ? $node->nodeName
            : ($node instanceof DOMElement ? $node->getAttribute(substr($m[1], 1)) : ''), $text);
    }

    private function Holds(string $id, ?string $test, DOMNode $node): bool
    {
        if ($test !== null) {
            return $this->context->test($test, $node);
        }
        if (!isset($this->computed[$id])) {
            throw new LogicException("rule $id has no test");
        }
        return ($this->computed[$id])($this->context, $node);
    }
}
