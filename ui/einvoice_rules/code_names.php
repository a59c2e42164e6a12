<?php
// German names for the codes an invoice carries (UN/ECE Recommendation 20 units, UNCL5305 VAT
// categories). A code without a name here is shown as written.
final class KvCodeNames
{
    private const UNITS = [
        'H87' => 'Stück', 'C62' => 'Stück', 'XPP' => 'Stück', 'EA' => 'Stück', 'PR' => 'Paar', 'SET' => 'Satz',
        'XPK' => 'Packung', 'XBX' => 'Karton', 'XCT' => 'Karton', 'XPA' => 'Päckchen', 'XRO' => 'Rolle',
        'XBO' => 'Flasche', 'XSA' => 'Sack', 'XPX' => 'Palette', 'LS' => 'Pauschale', 'P1' => 'Prozent',
        'SEC' => 'Sekunde', 'MIN' => 'Minute', 'HUR' => 'Stunde', 'DAY' => 'Tag', 'WEE' => 'Woche',
        'MON' => 'Monat', 'QAN' => 'Quartal', 'ANN' => 'Jahr',
        'MMT' => 'Millimeter', 'CMT' => 'Zentimeter', 'MTR' => 'Meter', 'KMT' => 'Kilometer',
        'MTK' => 'Quadratmeter', 'MTQ' => 'Kubikmeter', 'MLT' => 'Milliliter', 'LTR' => 'Liter',
        'GRM' => 'Gramm', 'KGM' => 'Kilogramm', 'TNE' => 'Tonne',
        'KWH' => 'Kilowattstunde', 'KWT' => 'Kilowatt', 'E48' => 'Serviceeinheit', 'D64' => 'Block',
        'ZZ' => 'Einheit',
    ];
    private const VAT_CATEGORIES = [
        'S' => 'Umsatzsteuer zum Regelsatz', 'Z' => 'Nullsatz', 'E' => 'Steuerbefreit',
        'AE' => 'Umkehrung der Steuerschuldnerschaft', 'K' => 'Innergemeinschaftliche Lieferung',
        'G' => 'Ausfuhr außerhalb der EU', 'O' => 'Nicht steuerbar',
        'L' => 'Kanarische Inseln (IGIC)', 'M' => 'Ceuta und Melilla (IPSI)',
    ];

    public static function Unit(string $code): string
    {
        return self::UNITS[strtoupper($code)] ?? $code;
    }

    // "Steuerbefreit (E)": the name with the code, or the code alone when it has no name.
    public static function VatCategory(string $code): string
    {
        $name = self::VAT_CATEGORIES[strtoupper($code)] ?? '';
        return $name === '' ? $code : "$name ($code)";
    }
}
