#pragma once
// Small XML files that are not well-formed or hold no CII invoice, each with the findings the check
// gives it (rule id and German text, in their order). The first finding is the reason the readable
// view gives, after its lead "Die Datei enthält keine lesbare E-Rechnung: ".

#include <string>
#include <utility>
#include <vector>

namespace kv::test {

struct TBrokenXMLFile {
    std::string Name, Content;
    std::vector<std::pair<std::string, std::string>> Findings;
};

inline std::vector<TBrokenXMLFile> BrokenXMLFiles() {
    const std::string notWellFormed = "NOT-WELLFORMED", notCII = "keine CII-Rechnung (CrossIndustryInvoice)";
    return {
        {"nachsatz.xml",
         "<a/>\n<b/>\n",
         {{notWellFormed, "Nach dem Ende des Wurzelelements folgen in Zeile 2 weitere Daten."}}},
        {"vertauscht.xml",
         "<a><b></a>",
         {{notWellFormed,
           "In Zeile 1 schlie\xC3\x9Ft ein End-Tag ein anderes Element als das zuletzt ge\xC3\xB6"
           "ffnete."}}},
        {"abgebrochen.xml",
         "<a>\n<b>\n",
         {{notWellFormed, "Die XML-Daten enden in Zeile 3, bevor alle Elemente geschlossen sind."}}},
        {"nullzeichen.xml",
         "<a>\n<b>&#0;</b>\n</a>\n",
         {{notWellFormed, "In Zeile 2 steht ein Zeichen, das in XML nicht erlaubt ist."}}},
        {"attribut.xml",
         "<a>\n<b x=1/>\n</a>\n",
         {{notWellFormed, "In Zeile 2 steht ein Attributwert ohne Anf\xC3\xBChrungszeichen."}}},
        // A fault without a sentence of its own: the general one, the parser's words after it.
        {"und-zeichen.xml",
         "<a>\n<b>M & S</b>\n</a>\n",
         {{notWellFormed,
           "Die XML-Daten sind in Zeile 2 nicht wohlgeformt. Meldung des XML-Parsers: xmlParseEntityRef: no "
           "name"}}},
        {"doctype.xml",
         "<!DOCTYPE Rechnung>\n<Rechnung/>\n",
         {{"DOCTYPE-REFUSED",
           "Die XML-Daten enthalten eine DOCTYPE-Deklaration, die in einer E-Rechnung nicht erlaubt ist."},
          {"CII-D16B-XSD", notCII}}},
        {"andere.xml",
         "<?xml version=\"1.0\"?>\n<Rechnung>\n<Name>M\xC3\xBCller</Name>\n</Rechnung>\n",
         {{"CII-D16B-XSD", notCII}}},
    };
}

}  // namespace kv::test
