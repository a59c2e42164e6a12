<?php
// The XMP metadata of a hybrid PDF: the PDF/A-3b identification, the document information
// (title, author, subject, keywords, creator, producer and dates, which PDF/A requires to say the
// same in both places) and the Factur-X block with its extension schema that names the invoice XML.

const KV_FX_NAMESPACE = 'urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#';

class KvPdfAMetadata
{
    // The document information entries that have an XMP twin, with the twin's namespace prefix,
    // name and form.
    private const TWINS = [
        '/Title' => ['dc', 'title', 'alt'],
        '/Author' => ['dc', 'creator', 'seq'],
        '/Subject' => ['dc', 'description', 'alt'],
        '/Keywords' => ['pdf', 'Keywords', 'text'],
        '/Creator' => ['xmp', 'CreatorTool', 'text'],
        '/Producer' => ['pdf', 'Producer', 'text'],
        '/CreationDate' => ['xmp', 'CreateDate', 'date'],
        '/ModDate' => ['xmp', 'ModifyDate', 'date'],
    ];
    private const NAMESPACES = [
        'dc' => 'http://purl.org/dc/elements/1.1/',
        'pdf' => 'http://ns.adobe.com/pdf/1.3/',
        'xmp' => 'http://ns.adobe.com/xap/1.0/',
    ];

    // The document information as it may stay: every entry that has an XMP twin and a value that
    // can be written there; the others of those are left out (a date PDF/A cannot compare, a
    // binary text). $info holds qpdf's JSON values ("u:" text).
    public static function WritableInfo(array $info): array
    {
        $kept = [];
        foreach ($info as $key => $value) {
            if (isset(self::TWINS[$key])) {
                $text = is_string($value) && strncmp($value, 'u:', 2) === 0 ? substr($value, 2) : null;
                if ($text === null || (self::TWINS[$key][2] === 'date' && self::XmpDate($text) === null)) {
                    continue;
                }
            }
            $kept[$key] = $value;
        }
        return $kept;
    }

    // The whole XMP packet for the document information $info (as WritableInfo returns it).
    public static function Packet(array $info, string $fileName, string $conformanceLevel): string
    {
        $byPrefix = [];
        foreach (self::TWINS as $key => [$prefix, $name, $form]) {
            if (isset($info[$key])) {
                $byPrefix[$prefix] = ($byPrefix[$prefix] ?? '') . self::Property($prefix . ':' . $name, $form, substr($info[$key], 2));
            }
        }
        $descriptions = '<rdf:Description rdf:about="" xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/">'
            . "<pdfaid:part>3</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance></rdf:Description>\n";
        foreach ($byPrefix as $prefix => $properties) {
            $descriptions .= '<rdf:Description rdf:about="" xmlns:' . $prefix . '="' . self::NAMESPACES[$prefix] . '">'
                . $properties . "</rdf:Description>\n";
        }
        return "<?xpacket begin=\"\u{FEFF}\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
            . "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
            . $descriptions . self::InvoiceBlock($fileName, $conformanceLevel)
            . "</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
    }

    // A PDF date ("D:20240115120000+01'00'") as an XMP date ("2024-01-15T12:00:00+01:00"), null
    // when it is none.
    public static function XmpDate(string $pdfDate): ?string
    {
        if (!preg_match("/^D:(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})(?:(Z)(?:00'?(?:00'?)?)?|([+-])(\d{2})'?(\d{2})'?)?$/", $pdfDate, $m)) {
            return null;
        }
        $zone = ($m[7] ?? '') === 'Z' ? 'Z' : (($m[8] ?? '') !== '' ? $m[8] . $m[9] . ':' . $m[10] : '');
        return "$m[1]-$m[2]-$m[3]T$m[4]:$m[5]:$m[6]$zone";
    }

    private static function Property(string $name, string $form, string $value): string
    {
        $value = htmlspecialchars($form === 'date' ? self::XmpDate($value) : $value, ENT_XML1 | ENT_QUOTES, 'UTF-8');
        if ($form === 'alt') {
            $value = '<rdf:Alt><rdf:li xml:lang="x-default">' . $value . '</rdf:li></rdf:Alt>';
        } elseif ($form === 'seq') {
            $value = '<rdf:Seq><rdf:li>' . $value . '</rdf:li></rdf:Seq>';
        }
        return "<$name>$value</$name>";
    }

    private static function InvoiceBlock(string $fileName, string $conformanceLevel): string
    {
        $properties = '';
        foreach ([['DocumentFileName', 'The name of the embedded XML document'],
                  ['DocumentType', 'The type of the hybrid document in capital letters, e.g. INVOICE or ORDER'],
                  ['Version', 'The actual version of the standard applying to the embedded XML document'],
                  ['ConformanceLevel', 'The conformance level of the embedded XML document']] as [$name, $description]) {
            $properties .= '<rdf:li rdf:parseType="Resource"><pdfaProperty:name>' . $name . '</pdfaProperty:name>'
                . '<pdfaProperty:valueType>Text</pdfaProperty:valueType><pdfaProperty:category>external</pdfaProperty:category>'
                . '<pdfaProperty:description>' . $description . "</pdfaProperty:description></rdf:li>\n";
        }
        return '<rdf:Description rdf:about="" xmlns:fx="' . KV_FX_NAMESPACE . "\">\n"
            . '<fx:DocumentType>INVOICE</fx:DocumentType><fx:DocumentFileName>' . $fileName . '</fx:DocumentFileName>'
            . '<fx:Version>1.0</fx:Version><fx:ConformanceLevel>' . $conformanceLevel . "</fx:ConformanceLevel></rdf:Description>\n"
            . '<rdf:Description rdf:about="" xmlns:pdfaExtension="http://www.aiim.org/pdfa/ns/extension/"'
            . ' xmlns:pdfaSchema="http://www.aiim.org/pdfa/ns/schema#" xmlns:pdfaProperty="http://www.aiim.org/pdfa/ns/property#">' . "\n"
            . '<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType="Resource">'
            . '<pdfaSchema:schema>Factur-X PDFA Extension Schema</pdfaSchema:schema>'
            . '<pdfaSchema:namespaceURI>' . KV_FX_NAMESPACE . '</pdfaSchema:namespaceURI>'
            . "<pdfaSchema:prefix>fx</pdfaSchema:prefix><pdfaSchema:property><rdf:Seq>\n" . $properties
            . "</rdf:Seq></pdfaSchema:property></rdf:li></rdf:Bag></pdfaExtension:schemas></rdf:Description>\n";
    }
}
