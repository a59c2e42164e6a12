<?php
// Where the user enters a value the e-invoice needs: the page of the program, the section on it and
// the field, named as the pages name them ("Meine Firma › Ansprechpartner › „Telefon“"). The buyer
// and the document are named by their own name and number, so the user finds the record.

require_once __DIR__ . '/document_source.php';

final class KvEntryPlaces
{
    private string $buyer;
    private string $document;
    // A document past its draft keeps its own data and its copy of the buyer unchanged for good.
    private string $lockedHint = '';
    /** @var string[] */
    private array $vatIds = [];

    public function __construct(KvDocumentSource $source)
    {
        $name = $source->Buyer('BuyerName') ?: $source->Doc('DocumentBuyersVisibleName');
        $this->buyer = 'Kunden › ' . ($name !== '' ? '„' . $name . '“' : 'Kunde des Dokuments');
        $creditNote = $source->Doc('DocumentType') === 'CreditNote';
        $number = $source->Doc('DocumentNumber');
        foreach ([[$source->Seller('CompanyVA'), $this->Company('Steuern und Bank', 'USt-IdNr.')],
                  [$source->Buyer('BuyerTaxRegid'), $this->Buyer('Rechnungsversand und E-Rechnung', 'USt-IdNr. des Kunden')],
                  [$source->Seller('SellerTaxRepresentativeTaxId'), $this->Company('Weitere Einstellungen › Steuervertreter', 'Steuer-ID')]]
                 as [$value, $place]) {
            if (trim($value) !== '') {
                $this->vatIds[] = $place;
            }
        }
        $this->document = ($creditNote ? 'Gutschriften › Gutschrift' : 'Rechnungen › Rechnung')
            . ($number !== '' ? ' ' . $number : ' (ohne Nummer)');
        $state = $source->Doc('DocumentState');
        if ($state !== 'Draft') {
            $this->lockedHint = self::LockedHintOf($creditNote, $number, $state);
        }
    }

    // What a finished document allows instead of changing it, for a refusal that needs changes of
    // the document or of its buyer.
    private static function LockedHintOf(bool $creditNote, string $number, string $state): string
    {
        $document = ($creditNote ? 'Die Gutschrift' : 'Die Rechnung') . ($number !== '' ? ' ' . $number : '');
        if ($state === 'Canceled') {
            return $document . ' ist storniert; sie und ihre Kundendaten lassen sich nicht mehr ändern.';
        }
        $locked = $document . ' ist abgeschlossen; sie und ihre Kundendaten lassen sich nicht mehr ändern. ';
        if ($creditNote) {
            return $locked . 'Erstellen Sie eine neue Gutschrift mit den ergänzten Angaben.';
        }
        return $locked . 'Wählen Sie in der Liste der Rechnungen „Stornieren und korrigieren“ und ergänzen Sie die Angaben '
            . 'im neuen Entwurf; geänderte Kundendaten übernimmt der Entwurf, wenn Sie den Kunden darin erneut auswählen.';
    }

    // Whether the document is past its draft: its own fields are no places to enter anything.
    public function IsLocked(): bool
    {
        return $this->lockedHint !== '';
    }

    // Whether a place lies on the document's own page, which a finished document locks.
    public function IsLockedPlace(string $place): bool
    {
        return $this->IsLocked() && str_contains($place, $this->document);
    }

    // The way on for a finished document whose refusal needs changes of the document or its buyer.
    public function LockedHint(): string
    {
        return $this->lockedHint;
    }

    // The alternative of entering a value in the document itself, which only a draft offers.
    public function OrInDocument(): string
    {
        return $this->IsLocked() ? '' : ' (oder im Dokument)';
    }

    // Fields are alternatives where the program takes the first one filled in.
    public function Company(string $section, string ...$fields): string
    {
        return 'Meine Firma › ' . $section . ' › ' . self::Fields($fields);
    }

    public function Buyer(string $section, string ...$fields): string
    {
        return $this->buyer . ' › ' . $section . ' › ' . self::Fields($fields);
    }

    public function Document(string $section, string ...$fields): string
    {
        return $this->document . ' › ' . $section . ' › ' . self::Fields($fields);
    }

    // Where the VAT identifiers the invoice carries are entered.
    /** @return string[] */
    public function VatIdPlaces(): array
    {
        return $this->vatIds;
    }

    // How places on the buyer's page begin.
    public function BuyerPrefix(): string
    {
        return $this->buyer . ' › ';
    }

    // The document's own page.
    public function DocumentPage(): string
    {
        return $this->document;
    }

    // A table of the settings page ("Steuersätze", "Einheiten") and its column.
    public function CompanyTable(string $table, string $column): string
    {
        return 'Meine Firma › ' . $table . ' › Spalte „' . $column . '“';
    }

    /** @param string[] $fields */
    private static function Fields(array $fields): string
    {
        return implode(' oder ', array_map(static fn(string $f) => '„' . $f . '“', $fields));
    }
}

// A value the e-invoice needs and the data lacks: what it is, where it is entered, its business
// terms, and the rules its absence breaks (their findings are reported with this entry).
final class KvMissingEntry
{
    /** @param string[] $rules */
    public function __construct(public string $what, public string $place, public string $terms, public array $rules)
    {
    }
}
