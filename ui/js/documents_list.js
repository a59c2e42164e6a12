// The documents of one type: filter by period and state, search, and the actions of a document.
function DocumentType() { return showDocumentType || "Invoice"; }

// The actions a document offers in its state: [value, German label].
function ActionsOf(state) {
  var type = DocumentType(), actions = [["edit", "\u00D6ffnen"], ["pdf", "PDF speichern"]];
  if (state !== "Draft" && state !== "Canceled") actions.push(["mail", "Per E-Mail senden"]);
  if (type === "Invoice" || type === "CreditNote") {
    if (state !== "Draft") {
      actions.push(["zugferd", "ZUGFeRD-PDF speichern"], ["zugferdxml", "ZUGFeRD (XML) speichern"],
        ["xrechnungpdf", "XRechnung-PDF speichern"], ["xrechnung", "XRechnung (XML) speichern"]);
    }
  }
  if (type === "Invoice") {
    actions.push(["deliverynote", "Lieferschein speichern"]);
    if (state !== "Draft" && state !== "Paid" && state !== "Canceled") {
      actions.push(["paid", "Als bezahlt markieren"], ["Reminder", "Zahlungserinnerung"], ["Reminder1", "Mahnstufe 1"],
        ["Reminder2", "Mahnstufe 2"], ["Reminder3", "Mahnstufe 3"]);
    }
    // The way back from a paid mark or a reminder level set by mistake.
    if (state === "Paid" || reminderLevels[state]) actions.push(["open", "Als offen markieren"]);
    if (state !== "Draft" && state !== "Canceled") actions.push(["creditnote", "Gutschrift dazu erstellen"], ["correct", "Stornieren und korrigieren"]);
  }
  if (type === "Offer") actions.push(["toinvoice", "In Rechnung umwandeln"]);
  if (type === "Offer" || state === "Draft") actions.push(["delete", "L\u00F6schen"]);
  return actions;
}

var reminderLevels = {Reminder: "Zahlungserinnerung", Reminder1: "Mahnstufe 1", Reminder2: "Mahnstufe 2", Reminder3: "Mahnstufe 3"};

// The local date as YYYY-MM-DD (the UTC date is yesterday's in the first hours of a German day).
function Today() {
  var now = new Date();
  return now.getFullYear() + "-" + String(now.getMonth() + 1).padStart(2, "0") + "-" + String(now.getDate()).padStart(2, "0");
}

// A reminder level on an invoice that is not yet due is asked for first; remind() sets it.
function Remind(level, number, dueDate, remind) {
  if (!/^\d{4}-\d{2}-\d{2}/.test(dueDate || "") || dueDate.slice(0, 10) < Today()) { remind(); return; }
  KvConfirm("Die Rechnung " + number + " ist erst am " + KvDateText(dueDate) + " f\u00E4llig. Trotzdem \u201E" +
    reminderLevels[level] + "\u201C setzen?", "Trotzdem setzen", remind);
}

function RunAction(action, row, table) {
  var id = String(row.DT_RowId), number = HTMLEntityDecode(row["1"]), type = DocumentType();
  var back = "&referer=list&showDocumentType=" + encodeURIComponent(type);
  function StateChange(query) {
    $.getJSON("ajaxchangedocumentstate.php?ID=" + encodeURIComponent(id) + query).done(function(reply) {
      if (reply.Status === "OK") {
        ShowMessagePopup("Der Status wurde ge\u00E4ndert.", "success");
        if (reply.ID) location.href = "documentedit.php?ID=" + encodeURIComponent(reply.ID) + back;
        else table.ajax.reload(null, false);
      } else ShowMessagePopup("Der Status konnte nicht ge\u00E4ndert werden.", "error");
    });
  }
  switch (action) {
    case "edit": location.href = "documentedit.php?ID=" + encodeURIComponent(id) + back; break;
    case "pdf": KvPostMessage("CreatePDF: " + id + ";" + type + ";" + number); break;
    case "deliverynote": KvPostMessage("CreateDeliveryNote: " + id + ";DeliveryNote;" + number); break;
    case "zugferd": KvPostMessage("CreatePDFZUGFeRD: " + id + ";" + type + ";" + number); break;
    case "zugferdxml": KvPostMessage("CreateXMLZUGFeRD: " + id + ";" + type + ";" + number); break;
    case "xrechnungpdf": KvPostMessage("CreatePDFXRechnung3: " + id + ";" + type + ";" + number); break;
    case "xrechnung": KvPostMessage("CreateXRechnung3: " + id + ";" + type + ";" + number); break;
    case "mail": location.href = "mailsend.php?ID=" + encodeURIComponent(id) + back; break;
    case "paid":
      StateChange("&DocumentState=Paid&DocumentPaidDate=" + Today() + "&DocumentTotalAmountPaid=" +
        encodeURIComponent(row["4"]));
      break;
    case "Reminder": case "Reminder1": case "Reminder2": case "Reminder3":
      Remind(action, number, row["6"], function() { StateChange("&DocumentState=" + action + "&DocumentDueDateLastReminder=" + Today()); });
      break;
    case "open":
      // Back to open as the document was opened: unpaid, and no reminder date beside its due date.
      StateChange("&DocumentState=Open" + (row["8"] === "Paid" ? "&DocumentPaidDate=&DocumentTotalAmountPaid=0" :
        "&DocumentDueDateLastReminder=" + encodeURIComponent(row["6"])));
      break;
    case "correct":
      KvConfirm("Das Dokument " + number + " wird storniert und als Entwurf kopiert. Fortfahren?", "Fortfahren",
        function() { StateChange("&DocumentState=Draft"); }, "danger");
      break;
    case "toinvoice": location.href = "documentedit.php?changeToInvoice=1&ID=" + encodeURIComponent(id) + back; break;
    case "creditnote": location.href = "documentedit.php?changeToCreditNode=1&ID=" + encodeURIComponent(id) + back; break;
    case "delete":
      KvConfirm("Das Dokument " + number + " l\u00F6schen?", "L\u00F6schen", function() {
        KvPostJSON("ajaxremovedata.php", {documentId: id}).done(function(reply) {
          if (reply[0] && reply[0].Result === "TRUE") table.ajax.reload(null, false);
          else ShowMessagePopup("Das Dokument kann nicht gel\u00F6scht werden.", "error");
        });
      }, "danger");
      break;
  }
}

$(function() { setTimeout(function() {
  var type = DocumentType(), year = new Date().getFullYear();
  $("#listTitle").text(KvDocumentTypePlurals[type] || "Dokumente");
  document.title = KvDocumentTypePlurals[type] || "Dokumente";
  $("#newDocument").text("Neue" + (type === "Offer" ? "s " : " ") + (KvDocumentTypeNames[type] || "Dokument"))
    .attr("href", "new.php?showDocumentType=" + encodeURIComponent(type));
  if (!$("[name=viewStartDate]").val()) $("[name=viewStartDate]").val(year + "-01-01");
  if (!$("[name=viewEndDate]").val()) $("[name=viewEndDate]").val(year + "-12-31");
  if ($("[name=showDocumentState]").val()) $("[name=viewDocumentState]").val($("[name=showDocumentState]").val());
  $("#export").on("click", function() {
    KvPostMessage("documentsexport: " + JSON.stringify({DocumentType: type, DocumentState: $("[name=viewDocumentState]").val()}));
  });
  var table = KvDataTable("#documents", {
    ajax: {
      url: "ajaxdocumentslist.php",
      data: function(d) {
        d.viewDocumentType = type;
        d.viewStartDate = $("[name=viewStartDate]").val();
        d.viewEndDate = $("[name=viewEndDate]").val();
        d.viewDocumentState = $("[name=viewDocumentState]").val();
      }
    },
    columns: [
      {data: "0", render: KvDateCell, className: "nowrap"}, {data: "1", render: KvCellText, className: "nowrap"},
      {data: "2", render: KvCellText, className: "nowrap"},
      {data: "3", render: KvCellText}, {data: "4", render: KvMoneyCell, className: "amount"},
      {data: "5", render: KvMoneyCell, className: "amount"}, {data: "6", render: KvDateCell, className: "nowrap"},
      {data: "7", render: KvDateCell, className: "nowrap"},
      {data: "8", render: function(data, kind) { return kind === "display" ? KvCellText(KvDocumentStateNames[data] || data, kind) : data; }},
      {data: null, orderable: false, searchable: false, render: function(data, kind) {
        return kind === "display" ? "<button type=\"button\" class=\"actionmenu\" aria-haspopup=\"menu\" " +
          "title=\"Aktionen\" aria-label=\"Aktionen\">\u22EE</button>" : "";
      }}
    ],
    order: [[0, "desc"]]
  });
  $("#documents tbody").on("click", "button.actionmenu", function(event) {
    event.stopPropagation();
    var row = table.row($(this).closest("tr")).data();
    KvRowMenu(this, ActionsOf(row["8"]), function(action) { RunAction(action, row, table); });
  });
  $("#documents tbody").on("click", "tr[id]", function() { RunAction("edit", table.row(this).data(), table); });
  $("#filter").on("change", function() { table.ajax.reload(); });
}, 0); });
