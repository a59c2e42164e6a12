<?php
// The hybrid PDF of an e-invoice: the document's printed PDF made PDF/A-3b by qpdf, with the
// invoice XML embedded as "factur-x.xml" or "xrechnung.xml": AFRelationship Alternative, listed in
// the catalogue's AF array and in the embedded files, the sRGB output intent and XMP metadata with
// the Factur-X extension schema. The printed pages are kept as they are, never drawn anew: a new
// rendering lost the text behind ligatures and umlauts (copying and searching gave wrong letters).
// Programs are started with an argument array, never through a shell; a failure ends the creation.

require_once __DIR__ . '/decimal.php';
require_once __DIR__ . '/pdfa_metadata.php';

const KV_SRGB_PROFILES = ['/usr/share/color/icc/ghostscript/srgb.icc', '/usr/share/color/icc/sRGB.icc'];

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
        try {
            $this->Objects($input, 'none', 'trailer');
        } catch (KvDataError $e) {
            throw new KvDataError('Die PDF-Datei des Dokuments ist beschädigt. ' . $e->getMessage());
        }
        $profile = $this->ColourProfile();

        $xmlFile = $this->Write($fileName, $xml);
        $attached = $this->Path('attached.pdf');
        $now = gmdate('YmdHis') . 'Z';
        $this->Run(['qpdf', $input, '--add-attachment', $xmlFile, '--key=' . $fileName, '--filename=' . $fileName,
            '--mimetype=text/xml', '--description=' . ($xrechnung ? 'XRechnung' : 'Factur-X') . ' invoice',
            '--creationdate=D:' . $now, '--moddate=D:' . $now, '--', '--decrypt', '--min-version=1.7',
            '--newline-before-endstream', $attached]);

        $patch = $this->PdfAPatch($attached, $fileName, $xrechnung ? 'XRECHNUNG' : 'EN 16931', $profile);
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

    private function ColourProfile(): string
    {
        foreach (KV_SRGB_PROFILES as $candidate) {
            if (is_readable($candidate)) {
                return $candidate;
            }
        }
        throw new KvDataError('Das sRGB-Farbprofil für PDF/A fehlt (Paket libgs-common).');
    }

    // The patch for qpdf --update-from-json that makes the printed PDF with its attachment a
    // PDF/A-3b e-invoice: the sRGB output intent, the XMP metadata (PDF/A identification, document
    // information, Factur-X block), AF in the catalogue and AFRelationship on the file specification.
    // The pages are not touched: their text, fonts and look stay exactly as printed.
    private function PdfAPatch(string $pdf, string $fileName, string $conformanceLevel, string $profile): array
    {
        $objects = $this->Objects($pdf, 'none');
        $trailer = $objects['trailer']['value'];
        $rootRef = $trailer['/Root'];
        $root = $objects['obj:' . $rootRef]['value'];
        $fileSpecRef = $this->EmbeddedFileSpec($objects, $root, $fileName);
        $metadataRef = $root['/Metadata'] ?? null;
        if (is_string($metadataRef)) {
            $old = $this->Objects($pdf, 'inline', $metadataRef)['obj:' . $metadataRef]['stream']['data'] ?? '';
            if (strpos(base64_decode($old), KV_FX_NAMESPACE) !== false) {
                throw new KvDataError('Die PDF-Datei enthält bereits eine E-Rechnung.');
            }
        }
        $infoRef = $trailer['/Info'] ?? null;
        $info = KvPdfAMetadata::WritableInfo($this->Resolve($objects, $infoRef));
        $xmp = KvPdfAMetadata::Packet($info, $fileName, $conformanceLevel);

        $next = (int)$objects['maxobjectid'];
        $profileRef = ++$next . ' 0 R';
        $changes = [
            'obj:' . $profileRef => ['stream' => ['dict' => ['/N' => 3], 'data' => base64_encode((string)file_get_contents($profile))]],
        ];
        if (!is_string($metadataRef)) {
            $metadataRef = ++$next . ' 0 R';
        }
        // XMP stays unfiltered, as PDF/A requires; qpdf does not compress metadata streams.
        $changes['obj:' . $metadataRef] = ['stream' => ['dict' => ['/Type' => '/Metadata', '/Subtype' => '/XML'],
            'data' => base64_encode($xmp)]];
        $root['/Metadata'] = $metadataRef;
        $root['/OutputIntents'] = [['/Type' => '/OutputIntent', '/S' => '/GTS_PDFA1', '/DestOutputProfile' => $profileRef,
            '/OutputConditionIdentifier' => 'u:sRGB IEC61966-2.1', '/Info' => 'u:sRGB IEC61966-2.1',
            '/RegistryName' => 'u:http://www.color.org']];
        $root['/AF'] = [$fileSpecRef];
        $changes['obj:' . $rootRef] = ['value' => $root];
        $fileSpec = $objects['obj:' . $fileSpecRef]['value'];
        $fileSpec['/AFRelationship'] = '/Alternative';
        $changes['obj:' . $fileSpecRef] = ['value' => $fileSpec];
        if (is_string($infoRef) && isset($objects['obj:' . $infoRef]['value'])) {
            $changes['obj:' . $infoRef] = ['value' => $info ?: new stdClass()];
        }
        return ['qpdf' => [['jsonversion' => 2, 'pushedinheritedpageresources' => false, 'calledgetallpages' => false,
            'maxobjectid' => $next], $changes]];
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

    // ---- qpdf's JSON view of a PDF ----

    private function Objects(string $pdf, string $streamData, ?string $only = null): array
    {
        $arguments = ['qpdf', '--json=2', '--json-key=qpdf', '--json-stream-data=' . $streamData];
        if ($only !== null) {
            $arguments[] = '--json-object=' . $only;
        }
        $arguments[] = $pdf;
        $json = $this->Run($arguments);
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

    // Runs a program from an argument array and returns its standard output; a failure status ends
    // the creation with the program's messages.
    private function Run(array $arguments): string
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
        if ($status !== 0 && !($arguments[0] === 'qpdf' && $status === 3)) {
            // The last line says why; the private folder's path means nothing to the user.
            $lines = preg_split('/\R/', trim($stderr !== '' ? $stderr : $stdout));
            throw new KvDataError("{$arguments[0]} meldet einen Fehler: " . str_replace($this->folder . '/', '', end($lines)));
        }
        return $stdout;
    }

    private function RemoveFolder(): void
    {
        foreach (glob($this->folder . '/*') ?: [] as $file) {
            @unlink($file);
        }
        @rmdir($this->folder);
    }
}
