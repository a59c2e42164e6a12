<?php
// The hybrid PDF of an e-invoice: the document's printed PDF as PDF/A-3b (Ghostscript) with the
// invoice XML embedded as "factur-x.xml" or "xrechnung.xml" (qpdf): AFRelationship Alternative,
// listed in the catalogue's AF array and in the embedded files, the Factur-X XMP extension schema,
// and the document title kept (Ghostscript drops any title it cannot write as plain ASCII).
// Programs are started with an argument array, never through a shell; their messages are read,
// since Ghostscript's exit status is no verdict, and the result is checked before it is returned.

require_once __DIR__ . '/decimal.php';

const KV_SRGB_PROFILES = ['/usr/share/color/icc/ghostscript/srgb.icc', '/usr/share/color/icc/sRGB.icc'];
const KV_FX_NAMESPACE = 'urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#';

class KvHybridPdf
{
    private string $folder;

    public static function Make(string $pdf, string $xml, bool $xrechnung): string
    {
        $maker = new KvHybridPdf();
        try {
            return $maker->Build($pdf, $xml, $xrechnung);
        } finally {
            $maker->RemoveFolder();
        }
    }

    private function __construct()
    {
        // A private folder: nobody else can read the invoice or swap a file between two steps.
        $this->folder = sys_get_temp_dir() . '/kv-hybrid-' . bin2hex(random_bytes(8));
        if (!mkdir($this->folder, 0700)) {
            throw new KvDataError('Der temporäre Ordner für die PDF-Datei konnte nicht angelegt werden.');
        }
    }

    private function Build(string $pdf, string $xml, bool $xrechnung): string
    {
        $fileName = $xrechnung ? 'xrechnung.xml' : 'factur-x.xml';
        $input = $this->Write('input.pdf', $pdf);
        $title = $this->Title($input);

        $pdfa = $this->ConvertToPdfA($input);
        $xmlFile = $this->Write($fileName, $xml);
        $attached = $this->Path('attached.pdf');
        $now = gmdate('YmdHis') . 'Z';
        $this->Run(['qpdf', $pdfa, '--add-attachment', $xmlFile, '--key=' . $fileName, '--filename=' . $fileName,
            '--mimetype=text/xml', '--description=' . ($xrechnung ? 'XRechnung' : 'Factur-X') . ' invoice',
            '--creationdate=D:' . $now, '--moddate=D:' . $now, '--', '--newline-before-endstream', $attached]);

        $patch = $this->MetadataPatch($attached, $fileName, $xrechnung, $title);
        $patchFile = $this->Write('patch.json', json_encode($patch, JSON_UNESCAPED_SLASHES | JSON_UNESCAPED_UNICODE));
        $output = $this->Path('hybrid.pdf');
        $this->Run(['qpdf', $attached, '--update-from-json=' . $patchFile, '--newline-before-endstream', $output]);
        $result = file_get_contents($output);
        if ($result === false || strncmp($result, '%PDF-', 5) !== 0) {
            throw new KvDataError('Die hybride PDF-Datei konnte nicht geschrieben werden.');
        }
        return $result;
    }

    // ---- steps ----

    private function ConvertToPdfA(string $input): string
    {
        $profile = null;
        foreach (KV_SRGB_PROFILES as $candidate) {
            if (is_readable($candidate)) {
                $profile = $candidate;
                break;
            }
        }
        if ($profile === null) {
            throw new KvDataError('Das sRGB-Farbprofil für PDF/A fehlt (Paket libgs-common).');
        }
        // Absolute paths only: Ghostscript takes a relative definition file from its own library.
        $definition = $this->Write('PDFA_def.ps', "%!\n"
            . '/ICCProfile (' . $this->PostScriptString($profile) . ") def\n"
            . "[/_objdef {icc_PDFA} /type /stream /OBJ pdfmark\n"
            . "[{icc_PDFA} << /N 3 >> /PUT pdfmark\n"
            . "[{icc_PDFA} ICCProfile (r) file /PUT pdfmark\n"
            . "[/_objdef {OutputIntent_PDFA} /type /dict /OBJ pdfmark\n"
            . "[{OutputIntent_PDFA} << /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile {icc_PDFA}\n"
            . "  /OutputConditionIdentifier (sRGB IEC61966-2.1) /Info (sRGB IEC61966-2.1)\n"
            . "  /RegistryName (http://www.color.org) >> /PUT pdfmark\n"
            . "[{Catalog} << /OutputIntents [ {OutputIntent_PDFA} ] >> /PUT pdfmark\n");
        $output = $this->Path('pdfa.pdf');
        [, $messages] = $this->Run(['gs', '-q', '-dPDFA=3', '-dBATCH', '-dNOPAUSE', '-dSAFER', '-sDEVICE=pdfwrite',
            '-sColorConversionStrategy=RGB', '-dPDFACompatibilityPolicy=1', '--permit-file-read=' . $profile,
            '-sOutputFile=' . $output, $definition, $input], false);
        // A dropped title is set again below; a conversion Ghostscript gave up on or a failure
        // means the file is no PDF/A, whatever its exit status says. The result is checked as well.
        $complaints = [];
        foreach (preg_split('/\R/', $messages) as $line) {
            if (preg_match('/abort|fail|error|PDF\/A/i', $line) && stripos($line, 'discarding DOCINFO') === false) {
                $complaints[] = trim($line);
            }
        }
        if ($complaints || !is_file($output) || filesize($output) === 0) {
            throw new KvDataError('Die PDF-Datei konnte nicht in PDF/A-3 umgewandelt werden: ' . implode(' ', array_slice($complaints, 0, 3)));
        }
        return $output;
    }

    // The patch for qpdf --update-from-json: AF in the catalogue, AFRelationship on the file
    // specification, the Factur-X block in the XMP metadata and the title in both places.
    private function MetadataPatch(string $pdf, string $fileName, bool $xrechnung, string $title): array
    {
        $objects = $this->Objects($pdf, 'none');
        $trailer = $objects['trailer']['value'];
        $rootRef = $trailer['/Root'];
        $root = $objects['obj:' . $rootRef]['value'];
        $metadataRef = $root['/Metadata'] ?? null;
        if (!isset($root['/OutputIntents']) || !is_string($metadataRef)) {
            throw new KvDataError('Die PDF/A-Umwandlung hat keine Farbprofil- oder Metadaten-Angaben geschrieben.');
        }
        $fileSpecRef = $this->EmbeddedFileSpec($objects, $root, $fileName);
        $metadata = $this->Objects($pdf, 'inline', $metadataRef)['obj:' . $metadataRef]['stream'];
        $xmp = base64_decode($metadata['data']);
        if (!preg_match('/pdfaid:part\s*=\s*[\'"]3[\'"]|<pdfaid:part>3</', $xmp)) {
            throw new KvDataError('Die PDF/A-Umwandlung hat keine PDF/A-3-Kennung geschrieben.');
        }
        if (strpos($xmp, KV_FX_NAMESPACE) !== false) {
            throw new KvDataError('Die PDF-Datei enthält bereits eine E-Rechnung.');
        }
        $xmp = $this->XmpWithInvoice($xmp, $fileName, $xrechnung ? 'XRECHNUNG' : 'EN 16931', $title);

        $root['/AF'] = [$fileSpecRef];
        $fileSpec = $objects['obj:' . $fileSpecRef]['value'];
        $fileSpec['/AFRelationship'] = '/Alternative';
        $dictionary = $metadata['dict'];
        unset($dictionary['/Length'], $dictionary['/Filter'], $dictionary['/DecodeParms']);
        $changes = [
            'obj:' . $rootRef => ['value' => $root],
            'obj:' . $fileSpecRef => ['value' => $fileSpec],
            'obj:' . $metadataRef => ['stream' => ['dict' => $dictionary, 'data' => base64_encode($xmp)]],
        ];
        $infoRef = $trailer['/Info'] ?? null;
        if ($title !== '' && is_string($infoRef) && isset($objects['obj:' . $infoRef]['value'])) {
            $info = $objects['obj:' . $infoRef]['value'];
            $info['/Title'] = 'u:' . $title;
            $changes['obj:' . $infoRef] = ['value' => $info];
        }
        return ['qpdf' => [['jsonversion' => 2, 'pushedinheritedpageresources' => false, 'calledgetallpages' => false,
            'maxobjectid' => $objects['maxobjectid'] ?? 0], $changes]];
    }

    private function EmbeddedFileSpec(array $objects, array $root, string $fileName): string
    {
        $names = $this->Resolve($objects, $root['/Names'] ?? null);
        $embedded = $this->Resolve($objects, $names['/EmbeddedFiles'] ?? null);
        $list = $embedded['/Names'] ?? [];
        for ($i = 0; $i + 1 < count($list); $i += 2) {
            if ($list[$i] === 'u:' . $fileName && is_string($list[$i + 1])) {
                return $list[$i + 1];
            }
        }
        throw new KvDataError('Die eingebettete XML-Datei wurde in der PDF-Datei nicht gefunden.');
    }

    private function XmpWithInvoice(string $xmp, string $fileName, string $level, string $title): string
    {
        $text = fn (string $value) => htmlspecialchars($value, ENT_XML1 | ENT_QUOTES, 'UTF-8');
        $properties = '';
        foreach ([['DocumentFileName', 'The name of the embedded XML document'],
                  ['DocumentType', 'The type of the hybrid document in capital letters, e.g. INVOICE or ORDER'],
                  ['Version', 'The actual version of the standard applying to the embedded XML document'],
                  ['ConformanceLevel', 'The conformance level of the embedded XML document']] as [$name, $description]) {
            $properties .= '<rdf:li rdf:parseType="Resource"><pdfaProperty:name>' . $name . '</pdfaProperty:name>'
                . '<pdfaProperty:valueType>Text</pdfaProperty:valueType><pdfaProperty:category>external</pdfaProperty:category>'
                . '<pdfaProperty:description>' . $description . "</pdfaProperty:description></rdf:li>\n";
        }
        $block = '<rdf:Description rdf:about="" xmlns:fx="' . KV_FX_NAMESPACE . "\">\n"
            . '<fx:DocumentType>INVOICE</fx:DocumentType><fx:DocumentFileName>' . $fileName . '</fx:DocumentFileName>'
            . '<fx:Version>1.0</fx:Version><fx:ConformanceLevel>' . $level . "</fx:ConformanceLevel></rdf:Description>\n"
            . '<rdf:Description rdf:about="" xmlns:pdfaExtension="http://www.aiim.org/pdfa/ns/extension/"'
            . ' xmlns:pdfaSchema="http://www.aiim.org/pdfa/ns/schema#" xmlns:pdfaProperty="http://www.aiim.org/pdfa/ns/property#">' . "\n"
            . '<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType="Resource">'
            . '<pdfaSchema:schema>Factur-X PDFA Extension Schema</pdfaSchema:schema>'
            . '<pdfaSchema:namespaceURI>' . KV_FX_NAMESPACE . '</pdfaSchema:namespaceURI>'
            . "<pdfaSchema:prefix>fx</pdfaSchema:prefix><pdfaSchema:property><rdf:Seq>\n" . $properties
            . "</rdf:Seq></pdfaSchema:property></rdf:li></rdf:Bag></pdfaExtension:schemas></rdf:Description>\n";
        if ($title !== '') {
            $titleXml = '<dc:title><rdf:Alt><rdf:li xml:lang="x-default">' . $text($title) . '</rdf:li></rdf:Alt></dc:title>';
            $replaced = preg_replace('#<dc:title>.*?</dc:title>#s', $titleXml, $xmp, 1, $count);
            if ($count === 1) {
                $xmp = $replaced;
            } else {
                $block .= '<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">' . $titleXml . "</rdf:Description>\n";
            }
        }
        $end = strrpos($xmp, '</rdf:RDF>');
        if ($end === false) {
            throw new KvDataError('Die XMP-Metadaten der PDF-Datei sind unvollständig.');
        }
        $xmp = substr($xmp, 0, $end) . $block . substr($xmp, $end);
        $check = new DOMDocument();
        $packet = preg_replace('/<\?xpacket[^>]*\?>|<\?adobe-xap-filters[^>]*\?>/', '', $xmp);
        if (!@$check->loadXML(trim($packet), LIBXML_NONET)) {
            throw new KvDataError('Die XMP-Metadaten der PDF-Datei konnten nicht ergänzt werden.');
        }
        return $xmp;
    }

    // The title of the printed PDF (its document information), '' when it has none.
    private function Title(string $pdf): string
    {
        try {
            $objects = $this->Objects($pdf, 'none');
        } catch (KvDataError $e) {
            throw new KvDataError('Die PDF-Datei des Dokuments ist beschädigt. ' . $e->getMessage());
        }
        $info = $this->Resolve($objects, $objects['trailer']['value']['/Info'] ?? null);
        $title = $info['/Title'] ?? '';
        return is_string($title) && strncmp($title, 'u:', 2) === 0 ? substr($title, 2) : '';
    }

    // ---- qpdf's JSON view of a PDF ----

    private function Objects(string $pdf, string $streamData, ?string $only = null): array
    {
        $arguments = ['qpdf', '--json=2', '--json-key=qpdf', '--json-stream-data=' . $streamData];
        if ($only !== null) {
            $arguments[] = '--json-object=' . $only;
        }
        $arguments[] = $pdf;
        [$json] = $this->Run($arguments);
        $data = json_decode($json, true);
        if (!is_array($data) || !isset($data['qpdf'][1])) {
            throw new KvDataError('Die PDF-Datei konnte nicht gelesen werden.');
        }
        $objects = $data['qpdf'][1];
        $objects['maxobjectid'] = $data['qpdf'][0]['maxobjectid'] ?? 0;
        return $objects;
    }

    private function Resolve(array $objects, $value): array
    {
        if (is_string($value) && isset($objects['obj:' . $value]['value'])) {
            $value = $objects['obj:' . $value]['value'];
        }
        return is_array($value) ? $value : [];
    }

    // ---- files and programs ----

    private function Path(string $name): string
    {
        return $this->folder . '/' . $name;
    }

    private function Write(string $name, string $data): string
    {
        $path = $this->Path($name);
        if (file_put_contents($path, $data) !== strlen($data)) {
            throw new KvDataError("Die temporäre Datei $name konnte nicht geschrieben werden.");
        }
        chmod($path, 0600);
        return $path;
    }

    // Runs a program from an argument array; returns its standard output and error. With
    // $checkStatus a failure status ends the creation with the program's messages.
    private function Run(array $arguments, bool $checkStatus = true): array
    {
        $out = $this->Path('run.out');
        $err = $this->Path('run.err');
        $process = proc_open($arguments, [0 => ['file', '/dev/null', 'r'], 1 => ['file', $out, 'w'], 2 => ['file', $err, 'w']], $pipes);
        if (!is_resource($process)) {
            throw new KvDataError("Das Programm {$arguments[0]} konnte nicht gestartet werden.");
        }
        $status = proc_close($process);
        $stdout = (string)@file_get_contents($out);
        $stderr = (string)@file_get_contents($err);
        // qpdf ends with 3 for warnings it worked around; the result is still written and checked.
        if ($status === 127) {
            throw new KvDataError("Das Programm {$arguments[0]} ist nicht installiert.");
        }
        if ($checkStatus && $status !== 0 && !($arguments[0] === 'qpdf' && $status === 3)) {
            // The last line says why; the private folder's path means nothing to the user.
            $lines = preg_split('/\R/', trim($stderr !== '' ? $stderr : $stdout));
            throw new KvDataError("{$arguments[0]} meldet einen Fehler: " . str_replace($this->folder . '/', '', end($lines)));
        }
        return [$stdout, $stdout . $stderr];
    }

    private function RemoveFolder(): void
    {
        foreach (glob($this->folder . '/*') ?: [] as $file) {
            @unlink($file);
        }
        @rmdir($this->folder);
    }

    private function PostScriptString(string $text): string
    {
        return addcslashes($text, '()\\');
    }
}
