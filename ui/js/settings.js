// The seller's settings: the company row, and the taxes, units and reminder levels that travel
// as arrays and replace their tables. Numbers are typed German and sent with a dot.

var mailSettings = {};
var kvTaxCategories = [["S", "Normalsatz (S)"], ["Z", "Nullsatz (Z)"], ["E", "steuerbefreit (E)"],
  ["AE", "Reverse Charge (AE)"], ["K", "innergemeinschaftlich (K)"], ["G", "Ausfuhr (G)"],
  ["O", "nicht steuerbar (O)"], ["L", "Kanaren (L)"], ["M", "Ceuta/Melilla (M)"]];

function Cell(name, value, cls) {
  return $("<td>").append($("<input>").attr("name", name).addClass(cls || "")
    .val(value === null || value === undefined ? "" : HTMLEntityDecode(String(value))));
}
function GermanCell(name, value) {
  var number = KvDecimal.Parse(value);
  return Cell(name, number === null ? "" : KvDecimal.FormatGerman(number), "amount");
}
// A fee in euros and cents: 10,50, not 10,5.
function MoneyCell(name, value) {
  return Cell(name, KvDecimal.Parse(value) === null ? "" : KvPriceText(value), "amount");
}
function RemoveCell() {
  return $("<td>").append($("<button type=\"button\" class=\"danger\" aria-label=\"Entfernen\">\u00D7</button>")
    .on("click", function() { $(this).closest("tr").remove(); }));
}
function AddTaxRow(row) {
  var category = $("<select name=\"TaxCategory[]\">");
  $.each(kvTaxCategories, function(i, c) { category.append($("<option>").val(c[0]).text(c[1])); });
  var value = HTMLEntityDecode(row.TaxCategory || "S");
  if (!category.find("option").filter(function() { return this.value === value; }).length) category.append($("<option>").val(value).text(value));
  // The legal ground an exempt tax names on the document and in the e-invoice (BT-120); the hint
  // shows only where the category has one.
  var reason = Cell("TaxExemptionReason[]", row.TaxExemptionReason, "reason");
  reason.find("input").attr("aria-label", "Befreiungsgrund");
  function ReasonHint() {
    var hints = {E: "z. B. Kleinunternehmer gem\u00E4\u00DF \u00A7 19 UStG", AE: "leer: Standardtext", K: "leer: Standardtext",
      G: "leer: Standardtext", O: "leer: Standardtext"};
    reason.find("input").attr("placeholder", hints[category.val()] || "");
  }
  category.on("change", ReasonHint);
  $("#taxes tbody").append($("<tr>").append(Cell("TaxName[]", row.TaxName), GermanCell("TaxRate[]", row.TaxRate),
    $("<td>").append(category.val(value)), reason, RemoveCell()));
  ReasonHint();
}
function AddUnitRow(row) {
  $("#units tbody").append($("<tr>").append(Cell("UnitCodeName[]", row.UnitCodeName), Cell("UnitCode[]", row.UnitCode), RemoveCell()));
}
function AddReminderRow(row) {
  // Every row posts every array, so "active" is a select and not a check box.
  var active = $("<select name=\"ReminderActive[]\"><option value=\"1\">ja</option><option value=\"0\">nein</option></select>")
    .val(String(row.ReminderActive) === "0" ? "0" : "1");
  // The level is the program's code ("Reminder1"); the page names it in German and posts the code.
  var level = HTMLEntityDecode(String(row.ReminderLevel || ""));
  $("#reminders tbody").append($("<tr>").append($("<td>").append(active), Cell("ReminderDescription[]", row.ReminderDescription),
    $("<td class=\"level\">").text(KvDocumentStateNames[level] || level)
      .append($("<input type=\"hidden\" name=\"ReminderLevel[]\">").val(level)),
    MoneyCell("ReminderCharge[]", row.ReminderCharge), Cell("ReminderDays[]", row.ReminderDays)));
}
function Lookup(option, each) {
  return KvPostJSON("ajaxgetdata.php", {option: option}).done(function(rows) { $.each(rows, function(i, row) { each(row); }); });
}

// The OAuth2 apps the program knows; called again when the program says they changed. Apps
// without a client id are marked: a sign-in with them cannot succeed.
function OAuth2ProvidersChange() {
  $.when(KvPostJSON("ajaxgetdata.php", {option: "GetOAuth2Providers"}),
         KvPostJSON("ajaxgetdata.php", {option: "GetOAuth2AppsWithoutClientID"})).done(function(providers, withoutId) {
    var reply = providers[0], lacking = $.isArray(withoutId[0]) ? withoutId[0] : [];
    var box = $("#OutboxAuthVariant"), chosen = String(mailSettings.OutboxAuthVariant || "0");
    box.find("option:not([value=0])").remove();
    $.each($.isArray(reply) ? reply[0] || {} : reply || {}, function(name, id) {
      if (id) box.append($("<option>").val(id).text("OAuth2: " + name).attr("data-without-client-id", $.inArray(id, lacking) >= 0 ? "1" : null));
    });
    if (!box.find("option").filter(function() { return this.value === chosen; }).length) box.append($("<option>").val(chosen).text("OAuth2: " + chosen));
    box.val(chosen);
    ShowOAuth2ClientIDNote();
  });
}

var oauth2ClientIDNote = "Diese OAuth2 App braucht die Client-ID, unter der sie beim Anbieter registriert ist; " +
  "sie ist hier nicht hinterlegt, daher kann die Anmeldung nicht gelingen. Legen Sie unter \u201EOAuth2-Anbieter verwalten \u2026\u201C " +
  "eine App mit Ihrer Client-ID an und w\u00E4hlen Sie diese.";
// The note below the login choice; true when the chosen app cannot sign in for want of its client id.
function ShowOAuth2ClientIDNote() {
  var lacking = $("#OutboxAuthVariant option:selected").attr("data-without-client-id") === "1";
  KvFieldMessage("#OutboxAuthVariant", lacking ? oauth2ClientIDNote : "");
  return lacking;
}

var mailFields = ["SenderName", "SenderEMailAddress", "ReplyToEMailAddress", "CcEMailAddresses", "SMTPServer", "SMTPPort", "SMTPUsername", "SMTPPassword",
  "SMTPServerCertificateSHA256"];
var mailFlags = ["SMTPAuth", "SMTPUseSSL", "SignEMail"];
function ReadMailSettings() {
  mailSettings = KvBase64DecodeJSON($("[name=CompanyEMailSettings]").val(), {}) || {};
  $.each(mailFields, function(i, name) { $("#" + name).val(mailSettings[name] === undefined ? "" : String(mailSettings[name])); });
  $.each(mailFlags, function(i, name) { $("#" + name).prop("checked", mailSettings[name] === true || mailSettings[name] === "true"); });
  OAuth2ProvidersChange();
}
function MailSettingsFromPage() {
  var settings = $.extend({}, mailSettings);
  $.each(mailFields, function(i, name) { settings[name] = $("#" + name).val(); });
  settings.SMTPPort = parseInt(settings.SMTPPort, 10) || 25;
  $.each(mailFlags, function(i, name) { settings[name] = $("#" + name).prop("checked"); });
  settings.OutboxAuthVariant = $("#OutboxAuthVariant").val() || "0";
  return settings;
}

// The SHA-256 of the server certificate to trust: 64 hex digits, pairs may be parted by colons or blanks.
function CertificateFingerprint(value) {
  var digits = String(value || "").replace(/[:\s]/g, "");
  return !digits || /^[0-9A-Fa-f]{64}$/.test(digits) ? "" : "Bitte den SHA-256-Fingerabdruck mit 64 Hexadezimalziffern eingeben (Doppelpunkte sind erlaubt).";
}

function ShowLogo() {
  var logo = $("#CompanyLogoValue").val();
  if (/^data:image\/(png|jpeg|gif|svg\+xml|webp);base64,[A-Za-z0-9+\/=]+$/.test(logo)) $("#logoPreview").attr("src", logo);
  else $("#logoPreview").removeAttr("src");
}

function UpdateData() {
  $("#country").data("kvSync")();
  ReadMailSettings();
  ShowLogo();
}

// The number before a type's first document: a whole number the numbering counts on from, below one
// billion (the program refuses the same).
function FirstNumber(v) {
  return !$.trim(v) || /^\s*\d{1,9}\s*$/.test(v) ? "" : "Bitte eine ganze Zahl von 0 bis 999.999.999 eingeben, z. B. 1000.";
}

// The program's refusals that concern one field show beside it: a number range's first number, and a
// copy list that a send could not take (its sentence without the page's verdict before it).
KvFieldMessagesFromProgram([[/vor der ersten Rechnung/, "#CompanyFirstInvoiceNumber"],
  [/vor dem ersten Angebot/, "#CompanyFirstOfferNumber"], [/vor der ersten Gutschrift/, "#CompanyFirstCreditNoteNumber"],
  [/Im Feld \u201EKopie an \(CC\)\u201C/, "#CcEMailAddresses", true]]);

// Table numbers back to stored decimal texts; false with a message at each bad field.
function NumbersForSaving() {
  var ok = true;
  function CheckEach(selector, check) {
    $(selector).each(function() {
      var message = check($(this).val());
      KvFieldMessage(this, message);
      if (message) ok = false;
    });
  }
  CheckEach("#taxes input[name='TaxRate[]']", function(v) { return KvCheck.Number(v || "0"); });
  CheckEach("#reminders input[name='ReminderCharge[]']", function(v) { return KvCheck.Fee(v || "0"); });
  CheckEach("#reminders input[name='ReminderDays[]']", KvCheck.Days);
  CheckEach("#taxes input[name='TaxName[]'], #units input[name='UnitCodeName[]'], #units input[name='UnitCode[]']", function(v) {
    return $.trim(v) ? "" : "Bitte ausf\u00FCllen oder die Zeile entfernen.";
  });
  if (!ok) return false;
  // Each passed its own check above: read with the wider bounds of the rate and the fee.
  $("#taxes input[name='TaxRate[]'], #reminders input[name='ReminderCharge[]']").each(function() {
    $(this).val(KvDecimal.Format(KvDecimal.ParseGerman($(this).val() || "0", 12, 6)));
  });
  return true;
}

$(function() {
  KvCountrySelect("#country", "[name=CompanyCountry]");
  Lookup("gettaxes", AddTaxRow);
  Lookup("getunits", AddUnitRow);
  Lookup("getreminderlevels", AddReminderRow);
  $("#addTax").on("click", function() { AddTaxRow({TaxCategory: "S"}); $("#taxes tbody tr:last input:first").trigger("focus"); });
  $("#addUnit").on("click", function() { AddUnitRow({}); $("#units tbody tr:last input:first").trigger("focus"); });
  $("#logoFile").on("change", function() {
    var file = this.files[0];
    if (!file) return;
    if (file.size > 500000) { KvFieldMessage("#logoFile", "Das Logo darf h\u00F6chstens 500 KB gro\u00DF sein."); return; }
    KvFieldMessage("#logoFile", "");
    var reader = new FileReader();
    reader.onload = function() { $("#CompanyLogoValue").val(reader.result); ShowLogo(); };
    reader.readAsDataURL(file);
  });
  $("#removeLogo").on("click", function() { $("#CompanyLogoValue").val(""); ShowLogo(); });
  $("#OutboxAuthVariant").on("change", ShowOAuth2ClientIDNote);
  $("#testMail").on("click", function() {
    if (ShowOAuth2ClientIDNote()) {
      ShowMessagePopup(oauth2ClientIDNote, "alert");
      return;
    }
    KvPostMessage("TestEMail: " + JSON.stringify(MailSettingsFromPage()));
  });
  var integer = function(v) { return !v || /^\s*\d+\s*$/.test(v) ? "" : "Bitte eine ganze Zahl eingeben, z. B. 1000."; };
  var rules = [
    {field: "#CompanyName", checks: [KvCheck.Required("Der Firmenname")]},
    {field: "#CompanyEmailAdd", checks: [KvCheck.Email]},
    {field: "#CompanyContactEmailAdd", checks: [KvCheck.Email]},
    {field: "#CompanyVA", checks: [KvCheck.VatId]},
    {field: "#CompanyIBAN", checks: [KvCheck.Iban]},
    {field: "#CompanyBIC", checks: [KvCheck.Bic]},
    {field: "#CompanyFirstInvoiceNumber", checks: [FirstNumber]},
    {field: "#CompanyFirstOfferNumber", checks: [FirstNumber]},
    {field: "#CompanyFirstCreditNoteNumber", checks: [FirstNumber]},
    {field: "#SenderEMailAddress", checks: [KvCheck.Email]},
    {field: "#SMTPPort", checks: [integer]},
    {field: "#SMTPServerCertificateSHA256", checks: [CertificateFingerprint]}];
  $("#settings").on("submit", function(event) {
    var fieldsOk = KvValidate(rules), numbersOk = NumbersForSaving();
    if (!fieldsOk || !numbersOk) {
      event.preventDefault();
      if (fieldsOk) $("#settings .invalid:first").trigger("focus");
      ShowMessagePopup("Bitte pr\u00FCfen Sie die markierten Felder.", "alert");
      return;
    }
    $("#CompanyIBAN").val($("#CompanyIBAN").val().replace(/\s/g, "").toUpperCase());
    $("[name=CompanyEMailSettings]").val(KvBase64Encode(JSON.stringify(MailSettingsFromPage())));
  });
  KvGuardLeaving("#settings");
  UpdateData();
});
