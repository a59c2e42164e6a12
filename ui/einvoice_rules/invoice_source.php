<?php
// Reads the invoice a script was asked about: an XML file, or the CII XML embedded in a hybrid PDF.
// The file is outside input: it reaches qpdf as an argument, never through a shell, and its XML is
// parsed without loading a DTD or resolving entities; a DOCTYPE is refused by the caller.
require_once __DIR__ . '/rule_engine.php';

// Every valid e-invoice of up to this much XML gets a verdict within the memory and time
// php_settings/limits.ini give the scripts; a larger XML file is refused from its size before it is
// read, and so is a larger invoice embedded in a PDF.
const KV_EINVOICE_SIZE_LIMIT = 24 * 1024 * 1024;
// A PDF file is read by qpdf, which keeps only the file's cross-reference table and the objects it
// asks for in memory: a scan attached beside the invoice costs next to nothing, a PDF of nothing but
// tiny objects (the worst case) about 1.5 bytes of memory and 0.5 ms of CPU time per kilobyte of the
// file over qpdf's two runs. Up to this size even that PDF is read within the check's memory of
// 512 MB and a fifth of the host's time limit for a script.
const KV_EINVOICE_PDF_SIZE_LIMIT = 64 * 1024 * 1024;

// A file the scripts cannot read an invoice from is refused with one of these reasons, the same for
// the checks and the readable view.
const KV_NO_INVOICE = 'Die Datei enthält keine lesbare E-Rechnung: ';
// Why well-formed XML is not read as an invoice, the same for the checks' findings and the view.
const KV_NOT_CII = 'keine CII-Rechnung (CrossIndustryInvoice)';
const KV_DOCTYPE_REFUSED = 'Die XML-Daten enthalten eine DOCTYPE-Deklaration, die in einer E-Rechnung nicht erlaubt ist.';

final class KvInvoiceSource
{
    // Embedded invoice names, in the order they are looked for (compared without regard to case).
    private const EMBEDDED_NAMES = ['factur-x.xml', 'xrechnung.xml', 'zugferd-invoice.xml'];
    // libxml2's codes (xmlParserErrors) of a character that is not allowed or not in the data's
    // encoding, and of an encoding it does not support.
    private const XML_ERR_INVALID_CHAR = 9;
    private const XML_ERR_UNSUPPORTED_ENCODING = 32;
    // What is wrong in data that is not well-formed, by libxml2's code of the parser's first fatal
    // error, for the faults broken invoices show; any other code gets NOT_WELLFORMED.
    private const NOT_WELLFORMED_BY_CODE = [
        5 => 'Nach dem Ende des Wurzelelements folgen in Zeile %d weitere Daten.',  // XML_ERR_DOCUMENT_END
        self::XML_ERR_INVALID_CHAR => 'In Zeile %d steht ein Zeichen, das in XML nicht erlaubt ist.',
        39 => 'In Zeile %d steht ein Attributwert ohne Anführungszeichen.',  // XML_ERR_ATTRIBUTE_NOT_STARTED
        76 => 'In Zeile %d schließt ein End-Tag ein anderes Element als das zuletzt geöffnete.',  // XML_ERR_TAG_NAME_MISMATCH
        77 => 'Die XML-Daten enden in Zeile %d, bevor alle Elemente geschlossen sind.',  // XML_ERR_TAG_NOT_FINISHED
    ];
    private const NOT_WELLFORMED = 'Die XML-Daten sind in Zeile %d nicht wohlgeformt. Meldung des XML-Parsers: %s';

    public ?string $xml = null;
    // The name the invoice has inside a PDF; null for an XML file.
    private ?string $embeddedName = null;
    /** @var KvFinding[] */
    public array $findings = [];

    private function __construct(public readonly string $fileName) {}

    // The file named by the script parameters XMLFileName or PDFFileName, refused when it is larger
    // than its limit. A PDF is recognised by its "%PDF-" header, whatever parameter named it.
    public static function FromParameters(): self
    {
        $name = getenv('XMLFileName');
        if ($name === false || $name === '') {
            $name = getenv('PDFFileName');
        }
        if ($name === false || $name === '') {
            throw new InvalidArgumentException('Es wurde keine Datei übergeben (XMLFileName oder PDFFileName).');
        }
        $size = @filesize($name);
        if ($size !== false && $size > (self::IsPdf($name) ? KV_EINVOICE_PDF_SIZE_LIMIT : KV_EINVOICE_SIZE_LIMIT)) {
            throw new InvalidArgumentException(self::TooLarge('Die Datei', self::Megabytes($size)));
        }
        return self::FromFile($name);
    }

    // The refusal of a file or an embedded invoice, with both limits.
    private static function TooLarge(string $what, string $megabytes): string
    {
        return $what . ' ist mit ' . $megabytes . ' MB zu groß: E-Rechnungen werden geprüft und angezeigt '
            . 'als XML-Datei bis ' . self::Megabytes(KV_EINVOICE_SIZE_LIMIT) . ' MB und als PDF-Datei bis '
            . self::Megabytes(KV_EINVOICE_PDF_SIZE_LIMIT) . ' MB mit einer eingebetteten Rechnung bis '
            . self::Megabytes(KV_EINVOICE_SIZE_LIMIT) . ' MB.';
    }

    private static function IsPdf(string $fileName): bool
    {
        return is_file($fileName) && is_readable($fileName) && file_get_contents($fileName, false, null, 0, 5) === '%PDF-';
    }

    // "24" or "31,5".
    private static function Megabytes(int $bytes): string
    {
        $megabytes = $bytes / (1024 * 1024);
        return $megabytes == floor($megabytes) ? (string) (int) $megabytes : number_format($megabytes, 1, ',', '');
    }

    public static function FromFile(string $fileName): self
    {
        $source = new self($fileName);
        if (!is_file($fileName) || !is_readable($fileName)) {
            throw new InvalidArgumentException('Die Datei kann nicht gelesen werden: ' . $fileName);
        }
        if (self::IsPdf($fileName)) {
            $source->ExtractFromPdf();
        } else {
            $source->xml = (string) file_get_contents($fileName);
        }
        return $source;
    }

    private function ExtractFromPdf(): void
    {
        [$status, $listing] = self::RunQpdf(['--list-attachments', $this->fileName]);
        $attachments = [];
        if ($status === 0) {
            foreach (preg_split('/\r?\n/', $listing) as $line) {
                if (preg_match('/^(.*) -> \d+,\d+$/', $line, $m)) {
                    $attachments[strtolower($m[1])] = $m[1];
                }
            }
        }
        foreach (self::EMBEDDED_NAMES as $wanted) {
            if (isset($attachments[$wanted])) {
                [$status, $content] = self::RunQpdf(['--show-attachment=' . $attachments[$wanted], $this->fileName],
                    KV_EINVOICE_SIZE_LIMIT + 1);
                if (strlen($content) > KV_EINVOICE_SIZE_LIMIT) {
                    // Not read to its end, so its size is known only to exceed the limit.
                    throw new InvalidArgumentException(self::TooLarge('Die in der PDF-Datei eingebettete Rechnung',
                        'mehr als ' . self::Megabytes(KV_EINVOICE_SIZE_LIMIT)));
                }
                $embedded = 'Die in der PDF-Datei eingebettete Datei ' . $attachments[$wanted];
                if ($status !== 0) {
                    // qpdf could not decode it: the PDF file is damaged there.
                    throw new InvalidArgumentException(KV_NO_INVOICE . $embedded . ' kann nicht gelesen werden.');
                }
                if ($content === '') {
                    throw new InvalidArgumentException(KV_NO_INVOICE . $embedded . ' ist leer.');
                }
                $this->xml = $content;
                $this->embeddedName = $attachments[$wanted];
                return;
            }
        }
        throw new InvalidArgumentException(KV_NO_INVOICE . 'In der PDF-Datei ist keine Rechnung eingebettet '
            . '(factur-x.xml, xrechnung.xml oder zugferd-invoice.xml).');
    }

    /**
     * Runs qpdf and reads at most $maxBytes of its output (all of it when null); qpdf is ended when
     * there is more.
     * @return array{int, string} exit status and standard output
     */
    private static function RunQpdf(array $arguments, ?int $maxBytes = null): array
    {
        $process = proc_open(array_merge(['qpdf'], $arguments),
            [0 => ['file', '/dev/null', 'r'], 1 => ['pipe', 'w'], 2 => ['file', '/dev/null', 'w']], $pipes);
        if (!is_resource($process)) {
            throw new RuntimeException('qpdf cannot be started');
        }
        $output = (string) stream_get_contents($pipes[1], $maxBytes ?? -1);
        if ($maxBytes !== null && strlen($output) >= $maxBytes) {
            proc_terminate($process);
        }
        fclose($pipes[1]);
        return [proc_close($process), $output];
    }


    // The parsed document, or null with a finding when the XML is not well-formed. Entities stay
    // unresolved and no DTD is read (no LIBXML_NOENT, LIBXML_DTDLOAD); LIBXML_NONET keeps it offline.
    // libxml2's own limits stay (no LIBXML_PARSEHUGE): they refuse entity expansions that would tie up
    // time and memory for a file of a few hundred bytes. Data without any XML element is no invoice
    // that could fail a check: it is refused.
    public function Parse(): ?DOMDocument
    {
        if ($this->xml === null) {
            return null;
        }
        $previous = libxml_use_internal_errors(true);
        libxml_clear_errors();
        $doc = new DOMDocument();
        $loaded = $this->xml !== '' && $doc->loadXML($this->xml, LIBXML_NONET);
        $errors = libxml_get_errors();
        libxml_clear_errors();
        $hasElement = $loaded || $this->HasElement();
        libxml_use_internal_errors($previous);
        $encodingFault = $loaded ? null : $this->EncodingFault($errors);
        if ($encodingFault !== null) {
            throw new InvalidArgumentException(KV_NO_INVOICE . $encodingFault);
        }
        if (!$hasElement) {
            throw new InvalidArgumentException(KV_NO_INVOICE . ($this->embeddedName === null
                ? 'Sie ist weder eine XML-Datei noch eine PDF-Datei.'
                : 'Die in der PDF-Datei eingebettete Datei ' . $this->embeddedName . ' enthält keine XML-Daten.'));
        }
        if (!$loaded || array_filter($errors, static fn($e) => $e->level === LIBXML_ERR_FATAL)) {
            // The parser stops at its first fatal error; what it reports after that follows from it.
            $fatal = array_values(array_filter($errors, static fn($e) => $e->level === LIBXML_ERR_FATAL));
            $first = $fatal[0] ?? $errors[0] ?? null;
            $this->findings[] = new KvFinding('fatal', 'XML', 'NOT-WELLFORMED',
                $first === null ? 'Die XML-Daten können nicht gelesen werden.' : self::NotWellFormedText($first));
            return null;
        }
        return $doc;
    }

    // Whether the parser reaches a first element, however the data break after it.
    private function HasElement(): bool
    {
        if ($this->xml === '') {
            return false;
        }
        $doc = new DOMDocument();
        $doc->recover = true;
        $doc->loadXML($this->xml, LIBXML_NONET);
        libxml_clear_errors();
        return $doc->documentElement !== null;
    }

    // Whether a parsed document is a CII invoice, which is all the scripts read.
    public static function IsCiiInvoice(DOMDocument $doc): bool
    {
        return $doc->documentElement->namespaceURI === KvRuleContext::NAMESPACES['rsm']
            && $doc->documentElement->localName === 'CrossIndustryInvoice';
    }

    // Why the parser could not read the characters of the data, in German; null when it could. Told by
    // libxml2's error codes (xmlParserErrors), whose messages are hints to programmers: an encoding the
    // XML declaration names that the parser does not know, and bytes that are not UTF-8 in data that
    // names no encoding or names UTF-8 (most likely a file written in Latin-1 or Windows-1252).
    private function EncodingFault(array $errors): ?string
    {
        $subject = $this->embeddedName === null ? 'Sie' : 'Die in der PDF-Datei eingebettete Datei ' . $this->embeddedName;
        $declared = self::DeclaredEncoding($this->xml);
        foreach ($errors as $e) {
            if ($e->code === self::XML_ERR_UNSUPPORTED_ENCODING) {
                return $subject . ' nennt in ihrer XML-Deklaration '
                    . ($declared === null ? 'eine unbekannte Zeichenkodierung.' : 'die unbekannte Zeichenkodierung „' . $declared . '“.');
            }
        }
        foreach ($errors as $e) {
            if ($e->code !== self::XML_ERR_INVALID_CHAR || preg_match('//u', $this->xml) === 1) {
                continue;
            }
            if ($declared === null) {
                return $subject . ' ist ab Zeile ' . $e->line . ' nicht in UTF-8 kodiert und gibt keine Zeichenkodierung an.';
            }
            if (strcasecmp($declared, 'UTF-8') === 0) {
                return $subject . ' ist ab Zeile ' . $e->line . ' nicht in UTF-8 kodiert, obwohl ihre XML-Deklaration UTF-8 angibt.';
            }
        }
        return null;
    }

    // The encoding the XML declaration at the start of the data names (after a byte-order mark); null
    // without one. A name that is not an encoding name by the XML grammar counts as none.
    private static function DeclaredEncoding(string $xml): ?string
    {
        $start = substr($xml, 0, 512);
        if (preg_match('/^(?:\xEF\xBB\xBF)?<\?xml\s[^>]*?\bencoding\s*=\s*(["\'])([A-Za-z][A-Za-z0-9._-]*)\1/', $start, $m) !== 1) {
            return null;
        }
        return $m[2];
    }

    // What is wrong and where, in German; libxml2's message, a hint to programmers, follows only the
    // general sentence. The nesting limit is told with its depth.
    private static function NotWellFormedText(LibXMLError $e): string
    {
        if (preg_match('/^Excessive depth in document: (\d+)/', $e->message, $m)) {
            return 'Die XML-Daten sind ab Zeile ' . $e->line . ' tiefer als ' . $m[1] . ' Ebenen verschachtelt.';
        }
        if (isset(self::NOT_WELLFORMED_BY_CODE[$e->code])) {
            return sprintf(self::NOT_WELLFORMED_BY_CODE[$e->code], $e->line);
        }
        return sprintf(self::NOT_WELLFORMED, $e->line, preg_replace('/\s+/', ' ', trim($e->message)));
    }
}
