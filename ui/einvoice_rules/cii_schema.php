<?php
// XML Schema check against UN/CEFACT CII D16B. The schema files come from Debian's
// tryton-modules-edocument-uncefact (installed, never copied into the program); they couple the
// code lists into the types. EN 16931 checks codes with its own, newer lists (BR-CL-), so, as CEN's
// and KoSIT's set-ups do, the check uses the uncoupled form: the qualified data types are read with
// their code list types replaced by xsd:token, in memory and in a private temporary folder.
require_once __DIR__ . '/rule_engine.php';

final class KvCiiSchema
{
    private const DEBIAN_FOLDER = '/usr/lib/python3/dist-packages/trytond/modules/edocument_uncefact/tests/16B-CII/data/standard';
    private const MAIN = 'CrossIndustryInvoice_100pD16B.xsd';
    private const QUALIFIED = 'CrossIndustryInvoice_QualifiedDataType_100pD16B.xsd';
    private const OTHERS = [
        'CrossIndustryInvoice_ReusableAggregateBusinessInformationEntity_100pD16B.xsd',
        'CrossIndustryInvoice_UnqualifiedDataType_100pD16B.xsd',
    ];
    private const XSD = 'http://www.w3.org/2001/XMLSchema';

    /** @return KvFinding[] one per schema error */
    public static function Validate(DOMDocument $doc): array
    {
        $folder = self::DEBIAN_FOLDER;
        foreach (array_merge([self::MAIN, self::QUALIFIED], self::OTHERS) as $file) {
            if (!is_readable("$folder/$file")) {
                throw new RuntimeException("CII D16B schema file missing: $folder/$file (package tryton-modules-edocument-uncefact)");
            }
        }
        $work = self::PrivateFolder();
        try {
            copy("$folder/" . self::MAIN, "$work/" . self::MAIN);
            foreach (self::OTHERS as $file) {
                copy("$folder/$file", "$work/$file");
            }
            file_put_contents("$work/" . self::QUALIFIED, self::Uncoupled(file_get_contents("$folder/" . self::QUALIFIED)));
            return self::ValidateAgainst($doc, "$work/" . self::MAIN, $work);
        } finally {
            array_map('unlink', glob("$work/*.xsd"));
            rmdir($work);
        }
    }

    /** @return KvFinding[] */
    private static function ValidateAgainst(DOMDocument $doc, string $schema, string $folder): array
    {
        // The schema set is complete in its folder: nothing else may be loaded while validating.
        libxml_set_external_entity_loader(static function ($public, $system) use ($folder) {
            $path = realpath((string) $system);
            return $path !== false && str_starts_with($path, $folder . '/') ? $path : null;
        });
        $previous = libxml_use_internal_errors(true);
        libxml_clear_errors();
        try {
            $valid = $doc->schemaValidate($schema);
            $errors = libxml_get_errors();
            if (!$valid && $errors === []) {
                throw new RuntimeException('the CII D16B schema could not be compiled');
            }
        } finally {
            libxml_clear_errors();
            libxml_use_internal_errors($previous);
            libxml_set_external_entity_loader(null);
        }
        $findings = [];
        foreach ($errors as $e) {
            $message = preg_replace('/\{urn:un:unece:uncefact:data:standard:[A-Za-z]*:100\}/', '', trim($e->message));
            $findings[] = new KvFinding('error', 'XSD', 'CII-D16B-XSD', 'line ' . $e->line . ': ' . $message);
        }
        return $findings;
    }

    // The qualified data types without their code list coupling: the code list imports go, a base
    // type from a code list namespace becomes xsd:token, and the fixed list versions are dropped.
    private static function Uncoupled(string $xsd): string
    {
        $doc = new DOMDocument();
        $doc->loadXML($xsd, LIBXML_NONET);
        $root = $doc->documentElement;
        $codeListPrefixes = [];
        foreach ((new DOMXPath($doc))->query('namespace::*', $root) as $ns) {
            if (preg_match('/^urn:un:unece:uncefact:(codelist|identifierlist):/', $ns->nodeValue)) {
                $codeListPrefixes[$ns->localName] = true;
            }
        }
        $xp = new DOMXPath($doc);
        $xp->registerNamespace('xsd', self::XSD);
        foreach (iterator_to_array($xp->query('/xsd:schema/xsd:import')) as $import) {
            if (preg_match('/^urn:un:unece:uncefact:(codelist|identifierlist):/', $import->getAttribute('namespace'))) {
                $import->parentNode->removeChild($import);
            }
        }
        foreach ($xp->query('//xsd:extension/@base | //xsd:restriction/@base | //xsd:attribute/@type | //xsd:element/@type') as $reference) {
            $prefix = strstr($reference->value, ':', true);
            if ($prefix !== false && isset($codeListPrefixes[$prefix])) {
                $reference->value = 'xsd:token';
            }
        }
        foreach ($xp->query("//xsd:attribute[@name = 'listVersionID'][@fixed]") as $attribute) {
            $attribute->removeAttribute('fixed');
        }
        foreach (iterator_to_array($xp->query('//xsd:restriction/xsd:enumeration')) as $enumeration) {
            $enumeration->parentNode->removeChild($enumeration);
        }
        return $doc->saveXML();
    }

    private static function PrivateFolder(): string
    {
        $base = sys_get_temp_dir();
        for ($attempt = 0; $attempt < 10; $attempt++) {
            $folder = $base . '/kv-cii-schema-' . bin2hex(random_bytes(8));
            if (@mkdir($folder, 0700)) {
                return realpath($folder);
            }
        }
        throw new RuntimeException('cannot create a temporary folder in ' . $base);
    }
}
