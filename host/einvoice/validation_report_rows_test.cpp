// Tests of the failed rules of a validator report, read from its XML.
#include "host/einvoice/validation_report_rows.h"

#include <gtest/gtest.h>

namespace kv::host {
namespace {

// ReportedErrors looks for "<tr " with the blank, so the plain "<tr>" of the heading is not even
// tried, and the row of class "" fails at the first literal of TakeErrorRow. Two of the four rows
// remain.
TEST(ValidationReportRows, ErrorRowsWithTheirEscapesUndone) {
    const std::string report =
        "<table><tr><th>Stufe</th><th>Regel</th></tr>"
        "<tr class=\"bad\"><td>fatal</td><td>BR-CO-14</td><td>Invoice total VAT amount (BT-110) = &Sigma;</td><td>/a</td></tr>"
        "<tr class=\"\"><td>warning</td><td>BR-CL-23</td><td>lowered</td><td>/b</td></tr>"
        "<tr class=\"bad\"><td>error</td><td>CII-D16B-XSD</td><td>line 3: &apos;Validation&#32;passed&lt;x&gt;&apos; &amp; &quot;y&quot;</td><td></td></tr>"
        "</table>";
    const auto errors = ReportedErrors(report);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].Id, "BR-CO-14");
    EXPECT_EQ(errors[0].Text, "Invoice total VAT amount (BT-110) = &Sigma;");  // only the escapes the script writes
    EXPECT_EQ(errors[1].Id, "CII-D16B-XSD");
    // Unescaped goes through the text once and does not read its own output again, so the "&" made
    // from "&amp;" cannot start another escape.
    EXPECT_EQ(errors[1].Text, "line 3: 'Validation passed<x>' & \"y\"");
    EXPECT_TRUE(ReportedErrors("<h2>Validation passed</h2>").empty());
}

TEST(ValidationReportRows, TheRefusalParagraphWithItsEscapesUndone) {
    // The literals are split because a hex escape takes in each hex digit that follows it, and the
    // f of "fung" is one.
    EXPECT_EQ(ReportedRefusal("<h1>KoSIT Validator</h1><p class=\"bad\">Die Pr\xC3\xBC" "fung konnte nicht ausgef\xC3\xBC"
                              "hrt werden: Datei &quot;a&amp;b.xml&quot; &lt;leer&gt;</p>"),
              "Die Pr\xC3\xBC" "fung konnte nicht ausgef\xC3\xBC" "hrt werden: Datei \"a&b.xml\" <leer>");
    EXPECT_EQ(ReportedRefusal("<h2>Validation failed</h2><table></table>"), "");
}

// A cell quotes the invoice's value, whatever its length; rows and paragraphs not of the report's
// form are passed over, and the next one is read.
TEST(ValidationReportRows, CellsOfAnyLengthAndRowsOfOtherFormsAreReadInOnePass) {
    // Long enough that a matcher recursing once per character would exhaust a usual thread stack.
    const std::string value(1000000, 'x');
    const std::string report =
        "<tr class=\"bad\"><td>Fatal</td><td>UPPER</td><td>level not in small letters</td></tr>"
        "<tr class=\"bad\"><td>error</td><td>TAGGED</td><td>a <b>tag</b> in the text</td></tr>"
        "<tr class=\"bad\"><td>error</td><td>OPEN</td><td>never closed"
        "<tr class=\"bad\"><td>error</td><td>CII-SR-XSD</td><td>&apos;" + value + "&apos; ist kein Betrag</td><td>/a</td></tr>";
    const auto errors = ReportedErrors(report);
    // "Fatal" has a capital letter, TAGGED's text stops at "<b>" instead of "</td>", and OPEN's
    // text runs into the next "<tr". The search resumes one character after a row's start, so the
    // row behind the open one is still found.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Id, "CII-SR-XSD");
    EXPECT_EQ(errors[0].Text, "'" + value + "' ist kein Betrag");
    EXPECT_EQ(ReportedRefusal("<p class=\"bad\">a <b>tag</b></p><p class=\"bad\">" + value + "</p>"), value);
    // Without any "<" after the text its end is unknown, and the result is empty instead of the
    // cut-off text.
    EXPECT_EQ(ReportedRefusal("<p class=\"bad\">" + value), "");
}

}  // namespace
}  // namespace kv::host
