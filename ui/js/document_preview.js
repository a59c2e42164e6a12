// The preview of the document editor: the document as it stands on the page, saved or not, as one
// self-contained HTML page that the program shows in its preview window. Every value is text.

function KvPreviewHtml() {
  var totals = ShowTotals(), currency = Currency(), type = DocumentType();
  var buyer = KvBase64DecodeJSON(Field("DocumentBuyersData").val(), [{}])[0] || {};
  function Esc(text) { return KvTextAsHtml(text === undefined || text === null ? "" : String(text)); }
  function Money(amount) { return Esc(KvMoneyText(amount, currency)); }
  function UnitName(code) {
    var unit = $.grep(units, function(u) { return Decoded(u.UnitCode) === code; })[0];
    return unit ? Decoded(unit.UnitCodeName) : code;
  }
  var address = [buyer.BuyerName, buyer.BuyerStreet, [buyer.BuyerPostcode, buyer.BuyerCity].filter(Boolean).join(" ")]
    .filter(Boolean).map(function(line) { return Esc(Decoded(line)); }).join("<br>");
  var facts = [["Datum", KvDateText(Field("DocumentDate").val())], ["F\u00E4llig am", KvDateText(Field("DocumentDueDate").val())],
    ["Leistungsdatum", KvDateText($("#deliveryDate").val())]]
    .filter(function(f) { return f[1]; }).map(function(f) { return "<tr><th>" + Esc(f[0]) + "</th><td>" + Esc(f[1]) + "</td></tr>"; }).join("");
  var rows = positions.map(function(p, i) {
    return "<tr><td>" + (i + 1) + "</td><td>" + Esc(Decoded(p.ProductName)) + "<br><small>" + Esc(Decoded(p.ProductDescription)) +
      "</small></td><td class=\"num\">" + Esc(KvNumberText(p.Quantity || "0")) + " " + Esc(UnitName(p.UnitCode || "H87")) +
      "</td><td class=\"num\">" + Esc(KvPriceText(p.Price || "0")) + "</td><td class=\"num\">" + Esc(KvNumberText(p.TaxRate || "0")) +
      " %</td><td class=\"num\">" + Money(p.NetAmount) + "</td></tr>";
  }).join("");
  var sums = [["Summe Positionen", totals.lineSum]];
  if (KvAmount(totals.allowances) !== 0n) sums.push(["abzgl. Rabatte", "-" + totals.allowances]);
  if (KvAmount(totals.charges) !== 0n) sums.push(["zzgl. Zuschl\u00E4ge und Versand", totals.charges]);
  sums.push(["Nettobetrag", totals.net]);
  $.each(totals.taxStack, function(i, t) { sums.push(["Umsatzsteuer " + KvNumberText(t.TaxRate) + " %", t.TaxAmount]); });
  sums.push(["Gesamtbetrag", totals.total]);
  var title = (KvDocumentTypeNames[type] || "Dokument") + " " + Field("DocumentNumber").val();
  return "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\">" +
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">" +
    "<title>" + Esc(title) + "</title><style>body{font:14px/1.45 \"DejaVu Sans\",Arial,sans-serif;margin:24px;color:#1f2328}" +
    "h1{font-size:20px}table{border-collapse:collapse;margin:10px 0}th,td{padding:4px 8px;text-align:left;vertical-align:top;" +
    "border-bottom:1px solid #d0d7de}.num{text-align:right;white-space:nowrap}.hint{color:#59636e}</style></head><body>" +
    "<p class=\"hint\">Vorschau des Bearbeitungsstands, noch nicht gespeichert.</p><h1>" + Esc(title) + "</h1><p>" + address + "</p>" +
    "<table>" + facts + "</table><table><tr><th>Pos.</th><th>Bezeichnung</th><th>Menge</th><th>Einzelpreis</th><th>USt.</th>" +
    "<th>Gesamt netto</th></tr>" + rows + "</table><table>" +
    sums.map(function(s) { return "<tr><th>" + Esc(s[0]) + "</th><td class=\"num\">" + Money(s[1]) + "</td></tr>"; }).join("") +
    "</table><p>" + Esc(Field("DocumentNote").val()).replace(/\n/g, "<br>") + "</p></body></html>";
}
