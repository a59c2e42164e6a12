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
  var box = $("<div class=\"messagepopup\" role=\"status\"></div>").addClass(kind || "normal")
    .text(HTMLEntityDecode(text));
  var close = $("<button type=\"button\" class=\"close\" aria-label=\"Schlie\u00DFen\">\u00D7</button>")
    .on("click", function() { box.remove(); });
  $("#messagepopups").length || $("body").append("<div id=\"messagepopups\"></div>");
  $("#messagepopups").append(box.prepend(close));
  if (kind !== "error" && kind !== "alert")
    setTimeout(function() { box.fadeOut(400, function() { box.remove(); }); }, 5000);
}

// The program reports a sent mail; pages with more to do define their own before this file runs.
if (typeof MailSent !== "function") {
  window.MailSent = function(text) { ShowMessagePopup(text, "success"); };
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

// A JSON request to a ".php" route; the reply is parsed JSON.
function KvPostJSON(url, data) {
  return $.ajax({url: url, method: "POST", contentType: "application/json", data: JSON.stringify(data), dataType: "json"});
}

// The request handler reads form posts only with exactly this content type (not "; charset=...").
function KvPostForm(url, fields) {
  return $.ajax({url: url, method: "POST", contentType: "application/x-www-form-urlencoded", data: $.param(fields)});
}

// A list cell: the stored text decoded once and inserted as text, never as markup.
function KvTextCell(data, type) {
  var text = HTMLEntityDecode(data);
  if (type !== "display") return text;
  var span = document.createElement("span");
  span.textContent = text;
  return span.outerHTML;
}

// A list cell holding a stored decimal amount, shown as German money.
function KvMoneyCell(data, type) {
  if (type !== "display") return data;
  return KvMoneyText(data);
}

// A list cell holding a date "YYYY-MM-DD", shown as "DD.MM.YYYY".
function KvDateCell(data, type) {
  if (type !== "display") return data;
  return KvTextCell(KvDateText(data), "display");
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

// A server-paged list with the program's defaults; options are DataTables options.
function KvDataTable(selector, options) {
  return $(selector).DataTable($.extend(true, {
    serverSide: true, processing: true, pageLength: 25, language: KvDataTablesLanguage,
    search: {search: HTMLEntityDecode(typeof SearchWord === "string" ? SearchWord : "")}
  }, options));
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
