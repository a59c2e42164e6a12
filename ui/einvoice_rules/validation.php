<?php
// The whole check of one invoice: well-formedness, a root that is a CII invoice, the CII D16B
// schema, a refused DOCTYPE, the EN 16931 rules and, in the XRechnung scenario, the XRechnung rules.
// The verdict is "pass" exactly when no finding is an error (fatal or error level).
require_once __DIR__ . '/invoice_source.php';
require_once __DIR__ . '/cii_schema.php';
require_once __DIR__ . '/scenario.php';

final class KvValidation
{
    /** @var KvFinding[] */
    public array $findings = [];
    public ?KvScenario $scenario = null;

    public function ErrorCount(): int
    {
        return count(array_filter($this->findings, static fn(KvFinding $f) => $f->isError()));
    }

    public function Passed(): bool
    {
        return $this->ErrorCount() === 0;
    }

    public static function SchemaOnly(KvInvoiceSource $source): self
    {
        $result = new self();
        $doc = $source->Parse();
        $result->findings = $source->findings;
        if ($doc !== null && !$result->RefusedAsNoInvoice($doc)) {
            $result->findings = array_merge($result->findings, self::DoctypeFindings($doc), KvCiiSchema::Validate($doc));
        }
        return $result;
    }

    public static function Full(KvInvoiceSource $source, bool $forceXRechnung): self
    {
        $result = new self();
        $doc = $source->Parse();
        $result->findings = $source->findings;
        if ($doc === null || $result->RefusedAsNoInvoice($doc)) {
            return $result;
        }
        // A DOCTYPE is told first, as the readable view tells it.
        $refused = self::DoctypeFindings($doc);
        $result->findings = array_merge($result->findings, $refused, KvCiiSchema::Validate($doc));
        if ($refused !== []) {
            return $result;
        }
        $result->scenario = KvScenario::ForDocument($doc, $forceXRechnung);
        $context = new KvRuleContext($doc);
        $stages = ['EN16931' => [self::Load('en16931_model.php'), self::Load('en16931_syntax.php'), self::Load('en16931_codes.php')]];
        $computed = self::Load('computed_rules.php');
        if ($result->scenario->IsXRechnung()) {
            $stages['XRechnung'] = self::Load('xrechnung.php');
            $computed += self::Load('xrechnung_computed.php');
        }
        $engine = new KvRuleEngine($context, $computed);
        foreach ($stages as $stage => $patterns) {
            $result->findings = array_merge($result->findings, self::RunStage($engine, $stage, $patterns, $result->scenario));
        }
        return $result;
    }

    // A stage that stops on an error reports only that, as an XSLT run that stops does.
    private static function RunStage(KvRuleEngine $engine, string $stage, array $patterns, KvScenario $scenario): array
    {
        try {
            $findings = [];
            foreach ($patterns as $pattern) {
                foreach ($engine->RunPattern($stage, $pattern) as $finding) {
                    $findings[] = $scenario->Adjust($finding);
                }
            }
            return $findings;
        } catch (RuntimeException $e) {
            return [new KvFinding('fatal', $stage, 'PROCESSING-ERROR', $e->getMessage())];
        }
    }

    // Other XML than a CII invoice is told as the readable view tells it, not by the schema's
    // messages about an undeclared root; its DOCTYPE first, as the view tells that first too.
    private function RefusedAsNoInvoice(DOMDocument $doc): bool
    {
        if (KvInvoiceSource::IsCiiInvoice($doc)) {
            return false;
        }
        $this->findings = array_merge($this->findings, self::DoctypeFindings($doc),
            [new KvFinding('error', 'XSD', 'CII-D16B-XSD', KV_NOT_CII)]);
        return true;
    }

    /** @return KvFinding[] */
    private static function DoctypeFindings(DOMDocument $doc): array
    {
        return $doc->doctype === null ? [] : [new KvFinding('fatal', 'XML', 'DOCTYPE-REFUSED', KV_DOCTYPE_REFUSED)];
    }

    private static function Load(string $module): array
    {
        return require __DIR__ . '/' . $module;
    }
}
