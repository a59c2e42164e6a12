<?php
// A document of a project file as the e-invoice needs it: the Documents row with its JSON columns
// decoded (docs/document-data.md), the buyer copy of the document and the seller settings. The file
// is opened read-only; texts come back as the user typed them (the stored HTML encoding removed once).

require_once __DIR__ . '/decimal.php';

// The stored HTML encoding removed exactly once, so a typed "&amp;" stays "&amp;".
function KvText($value): string
{
    if ($value === null) {
        return '';
    }
    if (!is_scalar($value)) {
        return '';
    }
    return trim(html_entity_decode((string)$value, ENT_QUOTES | ENT_HTML5, 'UTF-8'));
}

// A Base64-wrapped JSON column as a PHP array; [] for an empty column.
function KvJsonColumn($stored, string $column): array
{
    $stored = trim((string)$stored);
    if ($stored === '') {
        return [];
    }
    $json = base64_decode($stored, true);
    $data = $json === false ? null : json_decode($json, true);
    if (!is_array($data)) {
        throw new KvDataError("Die Spalte $column des Dokuments ist beschädigt.");
    }
    return $data;
}

// A column that holds one object, stored as a one-element array (or as the object itself).
function KvJsonObjectColumn($stored, string $column): array
{
    $data = KvJsonColumn($stored, $column);
    if (array_is_list($data)) {
        $data = $data[0] ?? [];
    }
    return is_array($data) ? $data : [];
}

// A column that holds a list of objects.
function KvJsonListColumn($stored, string $column): array
{
    $data = KvJsonColumn($stored, $column);
    if (!array_is_list($data)) {
        $data = [$data];
    }
    return array_values(array_filter($data, 'is_array'));
}

class KvDocumentSource
{
    public array $document;   // the Documents row
    public array $positions;  // DocumentPositions
    public array $allowanceCharges;  // DocumentAllowanceCharge and DocumentLogisticsServiceCharge
    public array $data;       // DocumentData
    public array $buyer;      // DocumentBuyersData
    public array $seller;     // the SellerSettings row

    public static function Load(string $projectFile, string $id): KvDocumentSource
    {
        if (!preg_match('/^\s*[0-9]+\s*$/', $id) || (int)$id < 1) {
            throw new KvDataError("Ungültige Dokument-ID: $id");
        }
        if ($projectFile === '' || !is_file($projectFile)) {
            throw new KvDataError("Die Projektdatei $projectFile existiert nicht.");
        }
        try {
            $db = new SQLite3($projectFile, SQLITE3_OPEN_READONLY);
            $db->enableExceptions(true);
            $db->busyTimeout(5000);
            $statement = $db->prepare('SELECT * FROM Documents WHERE ID = :id');
            $statement->bindValue(':id', (int)$id, SQLITE3_INTEGER);
            $document = $statement->execute()->fetchArray(SQLITE3_ASSOC);
            $seller = $db->query('SELECT * FROM SellerSettings ORDER BY ID LIMIT 1')->fetchArray(SQLITE3_ASSOC);
            $db->close();
        } catch (Exception $e) {
            throw new KvDataError('Die Projektdatei konnte nicht gelesen werden: ' . $e->getMessage());
        }
        if (!$document) {
            throw new KvDataError("Das Dokument mit der ID $id wurde nicht gefunden.");
        }
        if (!$seller) {
            throw new KvDataError('Die Firmendaten (Verkäufer) fehlen in den Einstellungen.');
        }
        $source = new KvDocumentSource();
        $source->document = $document;
        $source->seller = $seller;
        $source->positions = KvJsonListColumn($document['DocumentPositions'] ?? '', 'DocumentPositions');
        $charges = KvJsonListColumn($document['DocumentAllowanceCharge'] ?? '', 'DocumentAllowanceCharge');
        foreach (KvJsonListColumn($document['DocumentLogisticsServiceCharge'] ?? '', 'DocumentLogisticsServiceCharge') as $shipping) {
            $shipping['ChargeIndicator'] = 'true';
            $shipping['ReasonCode'] = ($shipping['ReasonCode'] ?? '') !== '' ? $shipping['ReasonCode'] : 'FC';
            $shipping['Reason'] = ($shipping['Reason'] ?? '') !== '' ? $shipping['Reason'] : 'Versandkosten';
            $charges[] = $shipping;
        }
        $source->allowanceCharges = $charges;
        $source->data = KvJsonObjectColumn($document['DocumentData'] ?? '', 'DocumentData');
        $source->buyer = KvJsonObjectColumn($document['DocumentBuyersData'] ?? '', 'DocumentBuyersData');
        return $source;
    }

    public function Doc(string $column): string
    {
        return KvText($this->document[$column] ?? '');
    }

    public function Data(string $member): string
    {
        return KvText($this->data[$member] ?? '');
    }

    public function Buyer(string $member): string
    {
        return KvText($this->buyer[$member] ?? '');
    }

    public function Seller(string $column): string
    {
        return KvText($this->seller[$column] ?? '');
    }
}
