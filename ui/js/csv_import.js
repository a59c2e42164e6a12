// The CSV import pages: the file travels as Base64 of its bytes; its first rows are shown, and each
// field of the table gets a column of the file (matched by name where the header names it).
// Needs: importFieldsUrl and importFieldLabels set by the page.
var fileRows = [];

function Separator() { var s = $("[name=\"CSVSeparator\"]").val(); return s === "\\t" ? "\t" : s; }

// The records of the text, honouring quoted fields; enough for the preview.
function SplitCsv(text, separator, limit) {
  var rows = [], row = [], field = "", quoted = false;
  for (var i = 0; i < text.length && rows.length < limit; i++) {
    var c = text[i];
    if (quoted) {
      if (c === "\"" && text[i + 1] === "\"") { field += "\""; i++; }
      else if (c === "\"") quoted = false;
      else field += c;
    } else if (c === "\"" && field === "") quoted = true;
    else if (text.substr(i, separator.length) === separator) { row.push(field); field = ""; i += separator.length - 1; }
    else if (c === "\r" || c === "\n") {
      if (c === "\r" && text[i + 1] === "\n") i++;
      row.push(field); field = "";
      if (row.length > 1 || row[0] !== "") rows.push(row);
      row = [];
    } else field += c;
  }
  if (rows.length < limit && (field !== "" || row.length)) { row.push(field); rows.push(row); }
  return rows;
}

function ShowPreview() {
  var table = $("#preview").empty();
  if (!fileRows.length) return;
  table.append($("<thead>").append($("<tr>").append($.map(fileRows[0], function(c, i) { return $("<th>").text((i + 1) + ": " + c)[0]; }))));
  var body = $("<tbody>").appendTo(table);
  $.each(fileRows.slice(1), function(i, row) { body.append($("<tr>").append($.map(row, function(c) { return $("<td>").text(c)[0]; }))); });
  $("#previewHint").text("Die ersten " + (fileRows.length - 1) + " Zeilen der Datei (ohne Kopfzeile):");
}

function FillAssignments() {
  $.getJSON(importFieldsUrl, {draw: 1}).done(function(reply) {
    var body = $("#assignments tbody").empty(), header = fileRows[0] || [];
    $.each(reply.data, function(i, row) {
      var name = String(row["0"]), label = importFieldLabels[name] || name;
      var select = $("<select>").attr("name", "assignTo[" + (row.DT_RowId - 1) + "]").attr("aria-label", label)
        .append($("<option value=\"\">").text("\u2013 nicht \u00FCbernehmen \u2013"));
      $.each(header, function(c, column) {
        var option = $("<option>").val(c).text((c + 1) + ": " + column);
        var wanted = $.trim(column).toLowerCase();
        if (wanted === name.toLowerCase() || wanted === label.toLowerCase()) option.attr("selected", "selected");
        select.append(option);
      });
      body.append($("<tr>").append($("<td>").text(label + (row.mandatory === "1" ? " *" : "")), $("<td>").append(select)));
    });
  });
}

function ReadFile() {
  var file = $("#file")[0].files[0];
  if (!file) return;
  var reader = new FileReader();
  reader.onload = function() {
    var bytes = new Uint8Array(reader.result), binary = "";
    for (var i = 0; i < bytes.length; i++) binary += String.fromCharCode(bytes[i]);
    $("#filecontentBASE64").val(btoa(binary));
    var text = new TextDecoder($("[name=\"CSVEncoding\"]").val() === "utf-8" ? "utf-8" : "windows-1252").decode(bytes);
    fileRows = SplitCsv(text.replace(/^\uFEFF/, ""), Separator(), 6);
    KvFieldMessage("#file", fileRows.length < 2 ? "Die Datei enth\u00E4lt au\u00DFer der Kopfzeile keine Zeilen." : "");
    ShowPreview();
    FillAssignments();
  };
  reader.readAsArrayBuffer(file);
}

$(function() {
  $("#file").on("change", ReadFile);
  $("[name=\"CSVSeparator\"],[name=\"CSVEncoding\"]").on("change", ReadFile);
  $("#import").on("submit", function(event) {
    if (!$("#filecontentBASE64").val()) {
      event.preventDefault();
      KvFieldMessage("#file", "Bitte zuerst eine CSV-Datei w\u00E4hlen.");
    } else KvBlock("Die Daten werden importiert ...");
  });
});
