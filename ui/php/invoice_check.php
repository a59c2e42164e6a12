<?php
// The last step before an e-invoice leaves: the program's own EN 16931 rules (and the XRechnung
// rules for that profile) over the XML just written, together with the values the writer found
// missing. Everything comes back at once as German lines that say what to enter, on which page and
// in which field, with the business terms and rule ids in brackets.

require_once __DIR__ . '/../einvoice_rules/validation.php';
require_once __DIR__ . '/entry_places.php';
require_once __DIR__ . '/rule_advice.php';

// What a missing value also breaks where the writer must write its element all the same (an empty
// invoice number, an empty issue date): the entry of the missing value says it all.
const KV_MISSING_VALUE_ECHOES = ['CII-D16B-XSD', 'PEPPOL-EN16931-R008', 'CII-DT-097'];

final class KvInvoiceCheck
{
    // The refusal lines, empty when nothing is missing and the rules pass the XML.
    /** @param KvMissingEntry[] $missing @return string[] */
    public static function Problems(string $xml, bool $xrechnung, array $missing, KvEntryPlaces $at): array
    {
        $file = tempnam(sys_get_temp_dir(), 'kv-check-');
        if ($file === false || file_put_contents($file, $xml) !== strlen($xml)) {
            if ($file !== false) {
                unlink($file);
            }
            throw new KvDataError('Die E-Rechnung konnte vor dem Speichern nicht geprüft werden.');
        }
        try {
            $validation = KvValidation::Full(KvInvoiceSource::FromFile($file), $xrechnung);
        } finally {
            unlink($file);
        }
        return self::Lines($validation->findings, $missing, $at);
    }

    // What to enter and where; a place a finished document locks is left out, since nothing can be
    // entered there.
    private static function Entry(string $what, string $place, KvEntryPlaces $at): string
    {
        return $at->IsLockedPlace($place) ? $what : $what . ': ' . $place;
    }

    /** @param KvFinding[] $findings @param KvMissingEntry[] $missing @return string[] */
    public static function Lines(array $findings, array $missing, KvEntryPlaces $at): array
    {
        $fired = array_values(array_unique(array_map(static fn(KvFinding $f) => $f->id,
            array_filter($findings, static fn(KvFinding $f) => $f->isError()))));
        $entries = [];  // line text => [terms, rule ids]
        $claimed = [];
        foreach ($missing as $entry) {
            $own = array_values(array_diff(array_intersect($fired, $entry->rules), $claimed));
            $claimed = array_merge($claimed, $entry->rules);
            $entries[self::Entry($entry->what, $entry->place, $at)] = [$entry->terms, $own];
        }
        $advice = KvRuleAdvice($at);
        foreach ($findings as $finding) {
            $id = $finding->id;
            if (!$finding->isError() || in_array($id, $claimed, true) || ($missing !== [] && in_array($id, KV_MISSING_VALUE_ECHOES, true))) {
                continue;
            }
            $known = $advice[$id] ?? null;
            [$what, $place] = $known instanceof Closure ? $known($finding) : ($known ?? KvRuleAdviceFallback($finding, $at));
            $line = self::Entry($what, $place, $at);
            if (!in_array($id, $entries[$line][1] ?? [], true)) {
                $entries[$line][1][] = $id;
            }
        }
        $lines = [];
        foreach ($entries as $text => $ids) {
            $references = array_filter([$ids[0] ?? '', implode(', ', $ids[1] ?? [])]);
            $lines[] = '- ' . $text . ($references !== [] ? ' (' . implode('; ', $references) . ')' : '');
        }
        return $lines;
    }
}
