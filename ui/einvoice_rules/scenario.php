<?php
// Which rule sets apply: EN 16931 always; the XRechnung rules when the specification identifier
// (BT-24) names XRechnung, as KoSIT's reference set-up chooses, or when the caller forces it. In the
// XRechnung scenarios KoSIT lowers the level of a few EN 16931 code list rules.
final class KvScenario
{
    public const XRECHNUNG_PREFIX = 'urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_';
    public const EXTENSION_MARK = '#conformant#urn:xeinkauf.de:kosit:extension:xrechnung_';

    // KoSIT scenario levels: rule id => level, for the CIUS and the Extension scenario.
    private const LEVELS = [
        'cius' => ['BR-CL-21' => 'warning', 'BR-CL-23' => 'warning'],
        'extension' => ['BR-CL-23' => 'warning', 'BR-CL-21' => 'information', 'BR-CL-11' => 'information',
            'BR-CL-10' => 'information', 'BR-CL-25' => 'information', 'BR-CL-26' => 'information'],
    ];

    private function __construct(public readonly string $name, public readonly string $specification) {}

    public static function ForDocument(DOMDocument $doc, bool $forceXRechnung): self
    {
        $xp = new DOMXPath($doc);
        $xp->registerNamespace('rsm', KvRuleContext::NAMESPACES['rsm']);
        $xp->registerNamespace('ram', KvRuleContext::NAMESPACES['ram']);
        $bt24 = (string) $xp->evaluate('string(/rsm:CrossIndustryInvoice/rsm:ExchangedDocumentContext/ram:GuidelineSpecifiedDocumentContextParameter/ram:ID)');
        if (str_contains($bt24, self::EXTENSION_MARK) && ($forceXRechnung || str_starts_with($bt24, self::XRECHNUNG_PREFIX))) {
            return new self('extension', $bt24);
        }
        if ($forceXRechnung || str_starts_with($bt24, self::XRECHNUNG_PREFIX)) {
            return new self('cius', $bt24);
        }
        return new self('en16931', $bt24);
    }

    public function IsXRechnung(): bool
    {
        return $this->name !== 'en16931';
    }

    public function Title(): string
    {
        return match ($this->name) {
            'cius' => 'XRechnung 3 (CII)',
            'extension' => 'XRechnung 3 Extension (CII)',
            default => 'EN 16931 (CII)',
        };
    }

    // Applies the scenario's level to an EN 16931 finding; the text notes the change.
    public function Adjust(KvFinding $finding): KvFinding
    {
        $level = self::LEVELS[$this->name][$finding->id] ?? null;
        if ($finding->stage !== 'EN16931' || $level === null) {
            return $finding;
        }
        return new KvFinding($level, $finding->stage, $finding->id,
            "[level {$finding->flag}->{$level}] {$finding->text}", $finding->location);
    }
}
