// The document editor: buyer, dates, positions, allowances, charges and shipping, totals by the
// money rule of document_positions.js. The structured columns travel Base64-encoded in hidden
// fields; objects are changed in place so members this page does not know are kept.

var positions = [], allowanceCharges = [], shipping = [], documentData = {};
var taxes = [], units = [];
// The product picker the program fills after a product was made in the edit window.
var currentProductNameSelect2 = "#productPicker";

function Field(name) { return $("[name=\"" + name + "\"]"); }
function IsDraft() { var state = Field("DocumentState").val(); return !state || state === "Draft"; }
function DocumentType() { return Field("DocumentType").val() || showDocumentType || "Invoice"; }
function Currency() { return Field("DocumentCurrency").val() || "EUR"; }
function Decoded(text) { return HTMLEntityDecode(text || ""); }

// ---- fields of one row ----

// The decimals a number field shows: at least digits, and never fewer than the value has, so a
// field never shows (and a save never stores) a rounded value.
function ShownDigits(value, digits) {
  return digits === undefined ? undefined : Math.max(digits, (KvDecimal.Format(value).split(".")[1] || "").length);
}

// A German number field bound to a decimal member of entry; bad input is reported next to it with
// check's sentence (KvCheck.Number or KvCheck.Amount), keeps the member's last good value for the
// field, and counts for nothing in the sums shown until the field holds a number again (nothing is
// saved meanwhile).
function NumberInput(entry, member, digits, label, check) {
  var value = KvDecimal.Parse(entry[member]);
  SetRefused(entry, member, false);  // a new field shows the last good value
  var input = $("<input class=\"amount editable\" inputmode=\"decimal\" autocomplete=\"off\">")
    .attr("aria-label", label).val(value === null ? "" : KvDecimal.FormatGerman(value, ShownDigits(value, digits)));
  input.on("input", function() {
    var parsed = KvDecimal.ParseGerman(input.val()), refused = parsed === null && input.val() !== "";
    KvFieldMessage(input, refused ? check(input.val()) : "");
    SetRefused(entry, member, refused);
    if (parsed !== null) entry[member] = KvDecimal.Format(parsed);
    else if (input.val() === "") entry[member] = "";
    ShowTotals();
  }).on("change", function() {
    var parsed = KvDecimal.ParseGerman(input.val());
    if (parsed !== null) input.val(KvDecimal.FormatGerman(parsed, ShownDigits(parsed, digits)));
  });
  return input;
}

// The members of an entry whose field holds what it refuses; not a member of the entry, so never
// saved.
var refusedFields = new WeakMap();
function SetRefused(entry, member, refused) {
  var members = refusedFields.get(entry) || {};
  if (refused) members[member] = true;
  else delete members[member];
  refusedFields.set(entry, members);
}

// The entries as the sums count them: a refused member counts as empty, and an allowance whose
// amount or percentage is refused counts for nothing.
function Counted(list) {
  return $.map(list, function(entry) {
    var members = refusedFields.get(entry);
    if (!members || $.isEmptyObject(members)) return entry;
    var counted = $.extend({}, entry);
    $.each(members, function(member) { counted[member] = ""; });
    if (members.Amount || members.Percentage) { counted.Amount = ""; counted.Percentage = ""; }
    return counted;
  });
}

function TextInput(entry, member, label, multiline) {
  var input = $(multiline ? "<textarea rows=\"1\" class=\"description editable\">" : "<input class=\"editable\">")
    .attr("aria-label", label).attr("placeholder", multiline ? "Beschreibung (optional)" : "").val(Decoded(entry[member]));
  return input.on("input", function() { entry[member] = input.val(); });
}

function TaxLabel(tax) { return KvNumberText(String(tax.TaxRate)) + " % \u00B7 " + Decoded(tax.TaxName); }

// The tax of entry as a select of the project's taxes; a stored tax the list lacks stays offered.
function TaxSelect(entry) {
  var select = $("<select class=\"editable\" aria-label=\"Umsatzsteuer\">");
  var chosen = -1;
  $.each(taxes, function(i, tax) {
    select.append($("<option>").val(i).text(TaxLabel(tax)));
    if (chosen < 0 && Decoded(tax.TaxName) === Decoded(entry.TaxName) &&
        KvAmount(String(tax.TaxRate)) === KvAmount(entry.TaxRate)) chosen = i;
  });
  if (chosen < 0 && entry.TaxName !== undefined) {
    select.append($("<option>").val("stored").text(TaxLabel({TaxName: entry.TaxName, TaxRate: entry.TaxRate || "0"})));
    select.val("stored");
  } else select.val(String(Math.max(chosen, 0)));
  if (chosen < 0 && entry.TaxName === undefined) ApplyTax(entry, taxes[0]);
  return select.on("change", function() {
    if (select.val() !== "stored") ApplyTax(entry, taxes[parseInt(select.val(), 10)]);
    ShowTotals();
  });
}

function ApplyTax(entry, tax) {
  if (!tax) { entry.TaxName = entry.TaxName || ""; entry.TaxCategory = entry.TaxCategory || "S"; entry.TaxRate = entry.TaxRate || "0"; return; }
  entry.TaxName = tax.TaxName;
  entry.TaxCategory = tax.TaxCategory || "S";
  entry.TaxRate = KvDecimal.Format(KvAmount(String(tax.TaxRate)));
  // The exemption reason belongs to the tax: a reason (or code) of the tax chosen before goes with it.
  entry.TaxExemptionReason = tax.TaxExemptionReason || "";
  delete entry.TaxExemptionReasonCode;
}

function UnitSelect(entry) {
  var select = $("<select class=\"editable\" aria-label=\"Einheit\">");
  $.each(units, function(i, unit) { select.append($("<option>").val(Decoded(unit.UnitCode)).text(Decoded(unit.UnitCodeName))); });
  var code = entry.UnitCode || "H87";
  if (!select.find("option").filter(function() { return this.value === code; }).length) select.append($("<option>").val(code).text(code));
  return select.val(code).on("change", function() { entry.UnitCode = select.val(); });
}

function RemoveButton(list, entry) {
  return $("<button type=\"button\" class=\"editable danger\" title=\"Entfernen\" aria-label=\"Entfernen\">\u00D7</button>")
    .on("click", function() { list.splice(list.indexOf(entry), 1); ShowAll(); });
}

// ---- tables ----

function ShowPositions() {
  var body = $("#positions tbody").empty();
  $.each(positions, function(i, p) {
    body.append($("<tr>").append(
      $("<td>").text(i + 1),
      $("<td class=\"product\">").append(TextInput(p, "ProductName", "Bezeichnung").addClass("name"), TextInput(p, "ProductDescription", "Beschreibung", true)),
      $("<td class=\"quantity\">").append(NumberInput(p, "Quantity", undefined, "Menge", KvCheck.Number)),
      $("<td class=\"unit\">").append(UnitSelect(p)),
      $("<td class=\"amount\">").append(NumberInput(p, "Price", 2, "Einzelpreis", KvCheck.Amount)),
      $("<td class=\"tax\">").append(TaxSelect(p)),
      $("<td class=\"amount net\">"),
      $("<td class=\"remove\">").append(RemoveButton(positions, p))));
  });
  if (!positions.length) body.append($("<tr>").append($("<td colspan=\"8\" class=\"hint\">").text("Noch keine Positionen: w\u00E4hlen Sie unten ein Produkt oder eine freie Position.")));
}

function AllowanceKind(entry) {
  if (shipping.indexOf(entry) >= 0) return "Versandkosten";
  return KvIsCharge(entry) ? "Zuschlag" : "Rabatt";
}

function ShowAllowances() {
  var body = $("#allowances tbody").empty();
  $.each(allowanceCharges.concat(shipping), function(i, entry) {
    var list = shipping.indexOf(entry) >= 0 ? shipping : allowanceCharges;
    var amount = NumberInput(entry, "Amount", 2, "Betrag", KvCheck.Amount);
    var percent = NumberInput(entry, "Percentage", undefined, "Prozent", KvCheck.Number).attr("placeholder", "%");
    // A percentage is taken of the line sum of the entry's VAT group; the amount follows it.
    percent.on("input", function() { ShowTotals(); amount.val(entry.Amount ? KvMoneyText(entry.Amount) : ""); });
    amount.on("input", function() { if (entry.Percentage) { entry.Percentage = ""; entry.BaseAmount = ""; percent.val(""); } });
    body.append($("<tr>").append(
      $("<td>").text(AllowanceKind(entry)),
      $("<td>").append(TextInput(entry, "Reason", "Grund")),
      $("<td class=\"quantity\">").append(list === shipping ? "" : percent),
      $("<td class=\"amount\">").append(amount),
      $("<td class=\"tax\">").append(TaxSelect(entry)),
      $("<td class=\"remove\">").append(RemoveButton(list, entry))));
  });
}

// The amounts of percentage entries from the line sums of their VAT groups.
function UpdatePercentageAmounts(countedPositions) {
  $.each(allowanceCharges, function(i, entry) {
    if (!entry.Percentage) return;
    var base = 0n;
    $.each(countedPositions, function(j, p) {
      if ((p.TaxCategory || "S") === (entry.TaxCategory || "S") && KvAmount(p.TaxRate) === KvAmount(entry.TaxRate))
        base += KvDecimal.Multiply(KvAmount(p.Quantity), KvAmount(p.Price), 2);
    });
    entry.BaseAmount = KvDecimal.Format(base, 2);
    entry.Amount = KvDecimal.Format(KvDecimal.Percent(base, KvAmount(entry.Percentage), 2), 2);
  });
}

function ShowTotals() {
  var countedPositions = Counted(positions);
  UpdatePercentageAmounts(countedPositions);
  var totals = KvDocumentTotals(countedPositions, Counted(allowanceCharges), Counted(shipping)), currency = Currency();
  $("#positions tbody tr").each(function(i) { if (countedPositions[i]) $(this).find("td.net").text(KvMoneyText(countedPositions[i].NetAmount, currency)); });
  var body = $("#totals tbody").empty();
  function Row(label, amount, cls) { body.append($("<tr>").addClass(cls || "").append($("<td>").text(label), $("<td>").text(KvMoneyText(amount, currency)))); }
  Row("Summe Positionen", totals.lineSum);
  if (KvAmount(totals.allowances) !== 0n) Row("abzgl. Rabatte", "-" + totals.allowances);
  if (KvAmount(totals.charges) !== 0n) Row("zzgl. Zuschl\u00E4ge und Versand", totals.charges);
  Row("Nettobetrag", totals.net);
  $.each(totals.taxStack, function(i, t) {
    Row("Umsatzsteuer " + KvNumberText(t.TaxRate) + " % auf " + KvMoneyText(t.NetAmount, currency), t.TaxAmount);
  });
  Row("Gesamtbetrag", totals.total, "grand");
  Field("DocumentNetTotalAmount").val(totals.net);
  Field("DocumentTaxTotalAmount").val(totals.tax);
  Field("DocumentTotalAmount").val(totals.total);
  Field("DocumentTaxStack").val(KvBase64Encode(JSON.stringify(totals.taxStack)));
  return totals;
}

function ShowAll() {
  ShowPositions();
  ShowAllowances();
  ShowTotals();
  LockIfFinal();
}

// ---- buyer ----

function ShowBuyerAddress() {
  var buyer = KvBase64DecodeJSON(Field("DocumentBuyersData").val(), [{}])[0] || {};
  var lines = [buyer.BuyerStreet, [buyer.BuyerPostcode, buyer.BuyerCity].filter(Boolean).join(" "),
    buyer.BuyerCountry === "DE" ? "" : buyer.BuyerCountry];
  $("#buyerAddress").text(lines.filter(function(l) { return l; }).map(Decoded).join(", "));
  return buyer;
}

function AddDays(isoDate, days) {
  var m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(isoDate || "");
  if (!m) return "";
  var d = new Date(Date.UTC(+m[1], +m[2] - 1, +m[3] + days));
  return d.toISOString().slice(0, 10);
}

// A new buyer brings a fresh copy of the buyer and the due date of the buyer's payment days.
function BuyerChosen(id, text) {
  Field("DocumentBuyersID").val(id);
  Field("DocumentBuyersVisibleName").val(text);
  KvFieldMessage("#sDocumentBuyersID", "");
  KvPostJSON("ajaxgetdata.php", {option: "getbuyerdata", DocumentBuyersID: String(id)}).done(function(reply) {
    var snapshot = reply[0] ? reply[0].data : "";
    Field("DocumentBuyersData").val(snapshot);
    var buyer = ShowBuyerAddress(), days = parseInt(buyer.BuyerPaymentDueDays, 10);
    if (!isNaN(days)) Field("DocumentDueDate").val(AddDays(Field("DocumentDate").val(), days));
    if (buyer.BuyerName) Field("DocumentBuyersVisibleName").val(Decoded(buyer.BuyerName));
  });
}

function BuyerPicker() {
  $("#sDocumentBuyersID").select2({
    language: "de", width: "100%", placeholder: "Kunde suchen (Name, Ort, Kundennummer)",
    ajax: {
      url: "ajaxsearchbuyer.php", dataType: "json", delay: 150,
      data: function(params) { return {term: params.term || "", _type: "query"}; },
      processResults: function(reply) {
        return {results: $.map(reply.data || [], function(b) { return KvBuyerChoice(b); })};
      }
    }
  }).on("select2:select", function(e) { BuyerChosen(e.params.data.id, e.params.data.name || ""); });
}

function ShowChosenBuyer() {
  var id = Field("DocumentBuyersID").val();
  if (!id) return;
  var buyer = ShowBuyerAddress();
  var text = Field("DocumentBuyersVisibleName").val() || Decoded(buyer.BuyerName) || id;
  $("#sDocumentBuyersID").empty().append(new Option(text, id, true, true)).trigger("change");
}

// ---- products ----

function ProductText(p) {
  return Decoded(p.ProductName || p.text) + (p.ProductPrice !== undefined && p.ProductPrice !== null ? " \u2013 " + KvPriceText(String(p.ProductPrice), "EUR") : "");
}

function ProductPicker() {
  $("#productPicker").select2({
    language: "de", width: "360px", placeholder: "Produkt hinzuf\u00FCgen \u2026",
    ajax: {
      url: "ajaxsearchproduct.php", dataType: "json", delay: 150,
      data: function(params) { return {term: params.term || "", _type: "query"}; },
      processResults: function(reply) {
        return {results: $.map(reply.data || [], function(p) { return {id: p.id, text: ProductText(p), product: p}; })};
      }
    }
  }).on("select2:select", function(e) {
    // From the list the product rides along; from the program's product window the data is the row.
    var product = e.params.data.product || e.params.data;
    positions.push(KvPositionFromProduct($.extend({}, product, {ProductName: product.ProductName || product.text}), "1"));
    $("#productPicker").val(null).trigger("change");
    KvFieldMessage("#productPicker", "");
    $("#positionsMessage").text("");
    ShowAll();
    $("#positions tbody tr:last td.quantity input").trigger("focus").trigger("select");
  });
}

// ---- whole document ----

function LockIfFinal() {
  var locked = !IsDraft();
  $(".editable").prop("disabled", locked);
  $("#productPicker, #sDocumentBuyersID").prop("disabled", locked);
  $("#lockedHint, #saveNote").prop("hidden", !locked);
  $("#save, #finish").prop("hidden", locked);
}

function ReadData() {
  var data = KvBase64DecodeJSON(Field("DocumentData").val(), [{}]);
  documentData = $.isArray(data) ? (data[0] || {}) : (data || {});
  $("#deliveryDate").val(documentData.DocumentEffectiveSpecifiedPeriodAsCompleteDate || "");
  $("#periodStart").val(documentData.DocumentBillingPeriodStartDate || "");
  $("#periodEnd").val(documentData.DocumentBillingPeriodEndDate || "");
  $("#orderReference").val(Decoded(documentData.DocumentOrderReference));
  $("#buyerReference").val(Decoded(documentData.DocumentBuyerReference));
  $("#paymentTerms").val(Decoded(documentData.DocumentPaymentTerms));
}

function WriteData() {
  var values = {DocumentEffectiveSpecifiedPeriodAsCompleteDate: $("#deliveryDate").val(),
    DocumentBillingPeriodStartDate: $("#periodStart").val(), DocumentBillingPeriodEndDate: $("#periodEnd").val(),
    DocumentOrderReference: $("#orderReference").val(), DocumentBuyerReference: $("#buyerReference").val(),
    DocumentPaymentTerms: $("#paymentTerms").val()};
  $.each(values, function(name, value) { if (value) documentData[name] = value; else delete documentData[name]; });
  Field("DocumentData").val(KvBase64Encode(JSON.stringify([documentData])));
  Field("DocumentPositions").val(KvBase64Encode(JSON.stringify(positions)));
  Field("DocumentAllowanceCharge").val(allowanceCharges.length ? KvBase64Encode(JSON.stringify(allowanceCharges)) : "");
  Field("DocumentLogisticsServiceCharge").val(shipping.length ? KvBase64Encode(JSON.stringify(shipping)) : "");
}

// The checks before saving; true when the document may be sent.
function CheckDocument(finishing) {
  var ok = KvValidate([
    {field: "#DocumentDate", checks: [KvCheck.Required("Das Datum"), KvCheck.Date]},
    {field: "#DocumentDueDate", checks: [KvCheck.Date, function(v) {
      return v && v < $("#DocumentDate").val() ? "Das F\u00E4lligkeitsdatum liegt vor dem Dokumentdatum." : ""; }]},
    {field: "#periodEnd", checks: [function(v) {
      return v && $("#periodStart").val() && v < $("#periodStart").val() ? "Das Ende liegt vor dem Beginn des Zeitraums." : ""; }]}
  ]);
  if (!Field("DocumentBuyersID").val()) { KvFieldMessage("#sDocumentBuyersID", "Bitte einen Kunden w\u00E4hlen."); ok = false; }
  var bad = $("#positions input.invalid, #allowances input.invalid");
  if (bad.length) { ok = false; bad.first().trigger("focus"); }
  var unnamed = $.grep(positions, function(p) { return !$.trim(Decoded(p.ProductName)); });
  if (unnamed.length) { $("#positionsMessage").text("Jede Position braucht eine Bezeichnung."); ok = false; }
  else if (finishing && !positions.length) { $("#positionsMessage").text("Ein Dokument ohne Positionen kann nicht abgeschlossen werden."); ok = false; }
  else $("#positionsMessage").text("");
  return ok;
}

// Called by the program once it has put the stored values into the fields.
function UpdateData() {
  positions = KvBase64DecodeJSON(Field("DocumentPositions").val(), []);
  allowanceCharges = KvBase64DecodeJSON(Field("DocumentAllowanceCharge").val(), []);
  shipping = KvBase64DecodeJSON(Field("DocumentLogisticsServiceCharge").val(), []);
  if (!$.isArray(positions)) positions = [];
  if (!$.isArray(allowanceCharges)) allowanceCharges = [];
  if (!$.isArray(shipping)) shipping = [];
  ReadData();
  Field("DocumentCurrency").val(Currency());
  $("#currency").val(Currency());
  if (!$("#currency").val()) $("#currency").append($("<option>").val(Currency()).text(Currency())).val(Currency());
  var state = Field("DocumentState").val() || "Draft";
  $("#stateName").text(KvDocumentStateNames[state] || state);
  $(".creditnote").prop("hidden", DocumentType() !== "CreditNote");
  $("#finish").text(DocumentType() === "Offer" ? "Angebot abschlie\u00DFen" : DocumentType() === "CreditNote" ? "Gutschrift abschlie\u00DFen" : "Rechnung abschlie\u00DFen");
  var back = Field("showDocumentType").val() || DocumentType();
  $("#toList").attr("href", "list.php?showDocumentType=" + encodeURIComponent(back));
  ShowChosenBuyer();
  ShowAll();
}

$(function() {
  BuyerPicker();
  ProductPicker();
  var lookups = [
    KvPostJSON("ajaxgetdata.php", {option: "gettaxes"}).done(function(rows) { taxes = rows; }),
    KvPostJSON("ajaxgetdata.php", {option: "getunits"}).done(function(rows) { units = rows; })];
  $.when.apply($, lookups).always(function() { ShowAll(); });

  $("#currency").on("change", function() { Field("DocumentCurrency").val($(this).val()); ShowTotals(); });
  $("#DocumentDate").on("change", function() {
    var buyer = KvBase64DecodeJSON(Field("DocumentBuyersData").val(), [{}])[0] || {}, days = parseInt(buyer.BuyerPaymentDueDays, 10);
    if (!isNaN(days)) Field("DocumentDueDate").val(AddDays($(this).val(), days));
  });
  $("#freePosition").on("click", function() {
    var p = {ProductsID: "", ProductId: "", ProductName: "", Quantity: "1", UnitCode: "H87", Price: "0.00"};
    ApplyTax(p, taxes[0]);
    positions.push(p);
    ShowAll();
    $("#positions tbody tr:last td.product input").trigger("focus");
  });
  function NewEntry(list, charge, reason) {
    var entry = {ChargeIndicator: charge ? "true" : "false", Reason: reason, Amount: ""};
    var first = positions[0] || {};
    if (first.TaxName !== undefined) {
      entry.TaxName = first.TaxName; entry.TaxCategory = first.TaxCategory; entry.TaxRate = first.TaxRate;
      entry.TaxExemptionReason = first.TaxExemptionReason || "";
      if (first.TaxExemptionReasonCode) entry.TaxExemptionReasonCode = first.TaxExemptionReasonCode;
    }
    else ApplyTax(entry, taxes[0]);
    if (!charge) entry.ReasonCode = "95";
    if (list === shipping) entry.ReasonCode = "FC";
    list.push(entry);
    ShowAll();
    $("#allowances tbody tr:last td.amount input").trigger("focus");
  }
  $("#addAllowance").on("click", function() { NewEntry(allowanceCharges, false, "Rabatt"); });
  $("#addCharge").on("click", function() { NewEntry(allowanceCharges, true, "Zuschlag"); });
  $("#addShipping").on("click", function() { NewEntry(shipping, true, "Versandkosten"); });
  $("#editBuyer").on("click", function() {
    var id = Field("DocumentBuyersID").val();
    window.open("buyeredit.php?referer=_fromDocumentEdit" + (id ? "&ID=" + encodeURIComponent(id) : ""));
  });
  $("#newProduct").on("click", function() { window.open("productedit.php?referer=_fromDocumentEdit"); });
  $("#preview").on("click", function() { KvPostMessage("Preview: " + KvBase64Encode(KvPreviewHtml())); });
  // A converted offer or invoice exists only on this page until it is saved.
  KvGuardLeaving("#documentedit", function() { return /[?&]changeTo(Invoice|CreditNode)=/.test(location.search); });
  $("#documentedit button[type=submit]").on("click", function() { $("#ChangeDocumentState").val($(this).attr("data-state")); });
  $("#documentedit").on("submit", function(event) {
    var finishing = $("#ChangeDocumentState").val() === "Open";
    if (IsDraft() && !CheckDocument(finishing)) {
      event.preventDefault();
      ShowMessagePopup("Bitte pr\u00FCfen Sie die markierten Angaben.", "alert");
      return;
    }
    if (IsDraft()) { ShowTotals(); WriteData(); }
  });
  UpdateData();
});
