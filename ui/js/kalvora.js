// What every page of the program shares: the functions the program calls in a page, the message
// pop-up, form posting the way the request handler reads it, and the German list settings.

// Stored values arrive HTML-encoded; decoding once gives the text a person typed.
function HTMLEntityDecode(text) {
  var area = document.createElement("textarea");
  area.innerHTML = text === null || text === undefined ? "" : String(text);
  return area.value;
}

// kind: normal, info, alert, success or error. The text is shown as text, never as markup.
function ShowMessagePopup(text, kind) {
  // The program's texts may hold a line break as <br>; nothing else of them is markup.
  var plain = HTMLEntityDecode(String(text === null || text === undefined ? "" : text).replace(/<br\s*\/?>/gi, "\n"));
  var box = $("<div class=\"messagepopup\" role=\"status\"></div>").addClass(kind || "normal").text(plain);
  var close = $("<button type=\"button\" class=\"close\" aria-label=\"Schlie\u00DFen\" title=\"Schlie\u00DFen (Esc)\">\u00D7</button>")
    .on("click", function() { box.remove(); });
  $("#messagepopups").length || $("body").append("<div id=\"messagepopups\"></div>");
  // An alert asks the user to look at the page (the marked fields): the newest stands for the others.
  if (kind === "alert") $("#messagepopups .messagepopup.alert").remove();
  $("#messagepopups").append(box.prepend(close));
  // Errors and alerts stay until the user closes them; so does any result that came while the page
  // was out of sight (the window minimised): the user has not seen it yet.
  if (kind === "error" || kind === "alert" || document.hidden) return;
  box.addClass("fades");
  setTimeout(function() {
    if (box.hasClass("fades")) box.fadeOut(400, function() { box.remove(); });
  }, 5000);
}

// A page put out of sight keeps the messages that were still to fade, whole, until the user closes them.
document.addEventListener("visibilitychange", function() {
  if (document.hidden) $("#messagepopups .messagepopup.fades").removeClass("fades").stop(true).css({display: "", opacity: ""});
});

// A message that stays lies over the right of the page (a list's status and its row menus): Escape
// closes the newest one, unless the key is meant for something open over the page.
$(document).on("keydown", function(event) {
  if (event.key !== "Escape" || event.isDefaultPrevented()) return;
  if ($(".rowmenu, .question, .select2-container--open, .blockUI").length) return;
  $("#messagepopups .messagepopup:not(.fades)").last().remove();
});

// The pop-ups let the mouse through to the page (kalvora.css), so the wheel over a long error would
// scroll the page beneath it: over a pop-up that scrolls, it scrolls the pop-up.
document.addEventListener("wheel", function(event) {
  var boxes = document.querySelectorAll("#messagepopups .messagepopup");
  for (var i = 0; i < boxes.length; i++) {
    var box = boxes[i], r = box.getBoundingClientRect();
    if (event.clientX < r.left || event.clientX > r.right || event.clientY < r.top || event.clientY > r.bottom) continue;
    if (box.scrollHeight <= box.clientHeight) return;
    box.scrollTop += event.deltaMode === 1 ? event.deltaY * 16 : event.deltaY;
    event.preventDefault();
    return;
  }
}, { passive: false, capture: true });

// The program reports a sent mail; pages with more to do define their own before this file runs.
if (typeof MailSent !== "function") {
  window.MailSent = function(text) { ShowMessagePopup(text, "success"); };
}

// The program reports the result of a document's output (a PDF or XML file). A success settles
// the failures that earlier outputs of that document left standing, which would otherwise read as
// the last word on it; every other message stays.
function DocumentOutputResult(documentId, text, kind) {
  if (kind === "success")
    $("#messagepopups .messagepopup.error").filter(function() { return $(this).attr("data-output-of") === documentId; }).remove();
  ShowMessagePopup(text, kind);
  if (kind === "error") $("#messagepopups .messagepopup").last().attr("data-output-of", documentId);
}

// Sends a command to the program; false outside the program.
function KvPostMessage(text) {
  if (!(window.chrome && window.chrome.webview)) return false;
  window.chrome.webview.postMessage(text);
  return true;
}

// Messages of the program to the page. "OAuth2ProvidersChange" calls OAuth2ProvidersChange() of
// the page when it has one.
if (window.chrome && window.chrome.webview) {
  window.chrome.webview.addEventListener("message", function(event) {
    if (event.data === "OAuth2ProvidersChange" && typeof OAuth2ProvidersChange === "function") OAuth2ProvidersChange();
  });
}

// With developer tools switched on, the pages offer their source.
$(function() { if (window.KvDevToolsEnabled === true) $("nav.sidebar a.devtools").prop("hidden", false); });

// A JSON request to a ".php" route; the reply is parsed JSON.
function KvPostJSON(url, data) {
  return $.ajax({url: url, method: "POST", contentType: "application/json", data: JSON.stringify(data), dataType: "json"});
}

// The request handler reads form posts only with exactly this content type (not "; charset=...").
function KvPostForm(url, fields) {
  return $.ajax({url: url, method: "POST", contentType: "application/x-www-form-urlencoded", data: $.param(fields)});
}

// A list cell holding a stored decimal amount, shown as German money.
function KvMoneyCell(data, type) {
  if (type !== "display") return data;
  return KvMoneyText(data);
}

// A list cell holding a unit price, with the decimals the price has.
function KvPriceCell(data, type) {
  if (type !== "display") return data;
  return KvPriceText(data);
}

// A list cell holding a date "YYYY-MM-DD", shown as "DD.MM.YYYY".
function KvDateCell(data, type) {
  if (type !== "display") return data;
  return KvCellText(KvDateText(data), "display");
}

// German texts of the lists.
var KvDataTablesLanguage = {
  emptyTable: "Keine Eintr\u00E4ge vorhanden",
  info: "_START_ bis _END_ von _TOTAL_ Eintr\u00E4gen",
  infoEmpty: "Keine Eintr\u00E4ge",
  infoFiltered: "(gefiltert aus _MAX_ Eintr\u00E4gen)",
  lengthMenu: "_MENU_ Eintr\u00E4ge anzeigen",
  loadingRecords: "Wird geladen ...",
  processing: "Bitte warten ...",
  search: "Suchen:",
  zeroRecords: "Keine passenden Eintr\u00E4ge gefunden",
  paginate: {first: "Erste", last: "Letzte", next: "N\u00E4chste", previous: "Zur\u00FCck"},
  aria: {orderable: "Sortieren", orderableReverse: "Absteigend sortieren"}
};

// A server-paged list with the program's defaults; options are DataTables options. A list that opens
// searched (after a save the program hands over the saved record's search word) shows so.
function KvDataTable(selector, options) {
  var table = $(selector).DataTable($.extend(true, {
    serverSide: true, processing: true, pageLength: 25, language: KvDataTablesLanguage,
    search: {search: HTMLEntityDecode(typeof SearchWord === "string" ? SearchWord : "")}
  }, options));
  KvFilterMarker(table);
  return table;
}

// While a search filters the list, a marked bar above it says so and removes the filter in one click:
// records the search hides must not look gone.
function KvFilterMarker(table) {
  var container = $(table.table().container());
  var bar = $("<div class=\"filtermarker\" role=\"status\" hidden><span class=\"text\"></span> " +
    "<button type=\"button\" class=\"removefilter\">Filter entfernen</button></div>");
  container.before(bar);
  bar.find("button").on("click", function() { table.search("").draw(); });
  function Show() {
    var word = table.search(), info = table.page.info();
    bar.prop("hidden", !word);
    container.find(".dt-search input").toggleClass("filtered", !!word);
    if (!word) return;
    bar.find(".text").text("Gefiltert nach \u201E" + word + "\u201C: " + info.recordsDisplay + " von " +
      info.recordsTotal + " Eintr\u00E4gen werden angezeigt.");
  }
  table.on("draw", Show);
  Show();
}

// Blocks the page while the program works; the program calls $.blockUI itself the same way.
function KvBlock(text) {
  $.blockUI({fadeIn: 0, centerY: true, css: {backgroundColor: "#FFFFFF", color: "#007fff"},
    message: $("<h1>").append($("<img src=\"images/loading.gif\" alt=\"\">"), " ", document.createTextNode(text))});
}

// The field's message below it: shown with text, removed with an empty text.
function KvFieldMessage(field, text) {
  var $field = $(field);
  $field.toggleClass("invalid", !!text).attr("aria-invalid", text ? "true" : null);
  var box = $field.closest("label, td, .field").find(".fieldmessage");
  if (!box.length) box = $("<span class=\"fieldmessage\"></span>").appendTo($field.closest("label, td, .field"));
  box.text(text || "");
}

var SearchWord = "";

// A menu of actions ([value, German label]) beside the button that opened it, never over it: below
// it, else above it, else to its left or right; moved as far as needed to stay fully inside the
// window, and scrolling when the window is too low for it. So the second click of a double click
// on the button cannot land on an item; and no item takes a click or key in the first moments after
// the menu opened (KvHoldInputWhileNew), but Escape. chosen(value) runs for the item clicked.
function KvRowMenu(button, actions, chosen) {
  $(".rowmenu").remove();
  var menu = $("<div class=\"rowmenu\" role=\"menu\"></div>");
  $.each(actions, function(i, a) {
    menu.append($("<button type=\"button\" role=\"menuitem\">").attr("data-action", a[0]).text(a[1]));
  });
  function Close() { menu.remove(); $(document).off(".rowmenu"); $(window).off(".rowmenu"); }
  menu.on("click", "button", function(event) {
    event.stopPropagation();
    var action = $(this).attr("data-action");
    Close();
    chosen(action);
  });
  $("body").append(menu);
  KvHoldInputWhileNew(menu, function(event) { return event.key === "Escape"; });
  function Place() {
    // The page's visible area: the window without its scroll bars, which would cover the menu's edge.
    var view = document.documentElement, margin = 4, at = button.getBoundingClientRect();
    var width = view.clientWidth, height = view.clientHeight;
    menu.css({maxHeight: (height - 2 * margin) + "px", maxWidth: (width - 2 * margin) + "px"});
    var box = menu[0].getBoundingClientRect();
    function Clamp(value, size, room) { return Math.max(margin, Math.min(value, room - size - margin)); }
    var left = Clamp(at.left, box.width, width), top;
    if (at.bottom + box.height + margin <= height) top = at.bottom;
    else if (at.top - box.height - margin >= 0) top = at.top - box.height;
    else {
      // Too tall for either side: beside the button, where the window has more room.
      top = Clamp(at.top, box.height, height);
      var roomLeft = at.left - margin, roomRight = width - at.right - margin;
      if (roomLeft >= roomRight) {
        menu.css({maxWidth: roomLeft + "px"});
        left = at.left - Math.min(box.width, roomLeft);
      } else {
        menu.css({maxWidth: roomRight + "px"});
        left = at.right;
      }
    }
    menu.css({left: left + "px", top: top + "px"});
  }
  Place();
  menu.find("button:first").trigger("focus");
  // Escape closes the menu from the moment it shows; a key pressed at once must not find it deaf.
  $(document).on("keydown.rowmenu", function(event) { if (event.key === "Escape") Close(); });
  // The click that opened the menu is still on its way up: outside clicks count from the next task.
  setTimeout(function() {
    $(document).on("click.rowmenu", function(event) { if (!menu[0].contains(event.target)) Close(); });
    $(window).on("resize.rowmenu", Close).on("scroll.rowmenu", Place);
  }, 0);
  return menu;
}

// A buyer of the buyer search's reply ({id, text, name}) as the buyer pickers offer it: the name
// whole, then the address parts of the reply's line, each after ", ". The name stays with the
// choice, as the name a document shows of its buyer; a name may hold a comma itself.
function KvBuyerChoice(buyer) {
  var name = HTMLEntityDecode(buyer.name || ""), line = HTMLEntityDecode(buyer.text || "");
  var address = name && line.indexOf(name) === 0 ? line.slice(name.length + 1) : line;
  var parts = address.split(",").map(function(part) { return $.trim(part); });
  if (address !== line) parts.unshift(name);
  return {id: buyer.id, name: name, text: parts.filter(function(part) { return part !== ""; }).join(", ")};
}

// Field checks: each returns a German message for a bad value, or "" when the value is fine.
var KvCheck = {
  Required: function(label) { return function(v) { return $.trim(v) ? "" : label + " ist ein Pflichtfeld."; }; },
  Email: function(v) { return !v || /^[^\s@<>]+@[^\s@<>]+\.[^\s@<>]+$/.test($.trim(v)) ? "" : "Bitte eine g\u00FCltige E-Mail-Adresse eingeben, z. B. name@firma.de."; },
  Amount: function(v) {
    return KvDecimal.ParseGerman(v) !== null ? "" :
      "Bitte einen Betrag mit h\u00F6chstens 9 Stellen vor und 6 Stellen nach dem Komma eingeben, z. B. 1.234,50.";
  },
  Number: function(v) {
    return KvDecimal.ParseGerman(v) !== null ? "" :
      "Bitte eine Zahl mit h\u00F6chstens 9 Stellen vor und 6 Stellen nach dem Komma eingeben, z. B. 2,5.";
  },
  // A reminder fee in euros and cents: nothing below 0, which no letter or mail could ask for, and
  // at most 12 digits before the comma, which the fee column keeps to the cent (the program checks
  // the same).
  Fee: function(v) {
    var fee = KvDecimal.ParseGerman(v, 12, 2);
    return fee !== null && fee >= 0n ? "" :
      "Bitte einen Betrag von 0 bis 999.999.999.999,99 mit h\u00F6chstens 2 Stellen nach dem Komma eingeben, z. B. 2,50.";
  },
  Days: function(v) { return /^\s*\d{1,3}\s*$/.test(v) ? "" : "Bitte eine ganze Zahl von Tagen eingeben, z. B. 14."; },
  Date: function(v) { return !v || /^\d{4}-\d{2}-\d{2}$/.test(v) ? "" : "Bitte ein Datum w\u00E4hlen."; },
  Iban: function(v) {
    var iban = String(v || "").replace(/\s/g, "").toUpperCase();
    if (!iban) return "";
    if (!/^[A-Z]{2}\d{2}[A-Z0-9]{11,30}$/.test(iban)) return "Die IBAN hat nicht die richtige Form, z. B. DE02 1203 0000 0000 2020 51.";
    var digits = (iban.slice(4) + iban.slice(0, 4)).replace(/[A-Z]/g, function(c) { return String(c.charCodeAt(0) - 55); });
    return BigInt(digits) % 97n === 1n ? "" : "Die Pr\u00FCfziffer der IBAN stimmt nicht. Bitte die IBAN pr\u00FCfen.";
  },
  Bic: function(v) { return !v || /^[A-Za-z]{6}[A-Za-z0-9]{2}([A-Za-z0-9]{3})?$/.test($.trim(v)) ? "" : "Der BIC hat 8 oder 11 Zeichen, z. B. COBADEFFXXX."; },
  VatId: function(v) { return !v || /^[A-Za-z]{2}[A-Za-z0-9+*.]{2,13}$/.test($.trim(v).replace(/\s/g, "")) ? "" : "Die USt-IdNr. beginnt mit dem L\u00E4ndercode, z. B. DE123456789."; }
};

// Checks the fields of rules ({field: selector, checks: [...]}) and shows each message next to its
// field; returns true when all are fine, else focuses the first bad field. Fields are checked again
// as they change.
function KvValidate(rules) {
  var firstBad = null;
  $.each(rules, function(i, rule) {
    var field = $(rule.field);
    if (!field.length) return;
    var message = "";
    $.each(rule.checks, function(j, check) { message = message || check(field.val()); });
    KvFieldMessage(field, message);
    if (message && !firstBad) firstBad = field;
    if (!field.data("kvChecked")) {
      field.data("kvChecked", true).on("input change", function() { KvValidate([rule]); });
    }
  });
  if (firstBad) firstBad.trigger("focus");
  return !firstBad;
}

// A form checked before it is sent; the page's own preparation runs first when given.
function KvCheckedForm(form, rules, prepare) {
  $(form).on("submit", function(event) {
    if (prepare) prepare();
    if (!KvValidate(rules)) {
      event.preventDefault();
      ShowMessagePopup("Bitte pr\u00FCfen Sie die markierten Felder.", "alert");
    }
  });
}

// A <select> offering the rows of a lookup ("gettaxes", "getunits") for a hidden form field: the
// program restores the stored value into the hidden field, the select shows it (also a value the
// list lacks) and writes each choice back. Returns the request.
function KvLookupSelect(select, hidden, option, valueOf, textOf) {
  var box = $(select), field = $(hidden);
  function Sync() {
    var value = field.val();
    if (value && !box.find("option").filter(function() { return this.value === value; }).length)
      box.append($("<option>").val(value).text(value));
    if (value) box.val(value);
    field.val(box.val() || "");
  }
  box.on("change", function() { field.val(box.val()); }).data("kvSync", Sync);
  return KvPostJSON("ajaxgetdata.php", {option: option}).done(function(rows) {
    box.empty();
    $.each(rows, function(i, row) { box.append($("<option>").val(HTMLEntityDecode(valueOf(row))).text(HTMLEntityDecode(textOf(row)))); });
    Sync();
  });
}

// Messages of the program that concern one field are also shown next to that field:
// fieldsByPattern maps a regular expression on the message to the field's selector, and with a
// third element true the field shows the message from where the expression matched (the sentence
// about the field, without the page's verdict before it).
function KvFieldMessagesFromProgram(fieldsByPattern) {
  var showPopup = ShowMessagePopup;
  window.ShowMessagePopup = function(text, kind) {
    showPopup(text, kind);
    if (kind !== "error") return;
    var plain = HTMLEntityDecode(text);
    $.each(fieldsByPattern, function(i, entry) {
      var found = entry[0].exec(plain);
      if (found) KvFieldMessage(entry[1], entry[2] ? plain.slice(found.index) : plain);
    });
  };
}
