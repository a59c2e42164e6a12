// The CSV import pages: the file travels as Base64 of its bytes; its first rows are shown, and each
// field of the table gets a column of the file (matched by name where the header names it).
// The encoding, separator and line end of a chosen file are found from its bytes; the user's last
// choices and column assignment of the page are kept in the program's settings ("importsettings.php").
// Needs: importFieldsUrl, importFieldLabels and importSettingsPage set by the page.
var fileRows = [], fileBytes = null, storedChoices = {};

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

// The lines of the bytes (CR LF, CR and LF each end one), each as an array of bytes.
function ByteLines(bytes) {
  var lines = [], start = 0;
  for (var i = 0; i <= bytes.length; i++) {
    if (i < bytes.length && bytes[i] !== 0x0D && bytes[i] !== 0x0A) continue;
    lines.push(bytes.subarray(start, i));
    if (bytes[i] === 0x0D && bytes[i + 1] === 0x0A) i++;
    start = i + 1;
  }
  return lines;
}

function IsUtf8(bytes) {
  try { new TextDecoder("utf-8", {fatal: true}).decode(bytes); return true; } catch (e) { return false; }
}

function HasHighBytes(bytes) { return bytes.some(function(b) { return b > 0x7F; }); }

// What the bytes say about themselves: a byte-order mark, else text with UTF-8 beyond ASCII in it
// (also when some of its lines are not UTF-8: they are named, see BadUtf8Lines), else Windows-1252
// as a spreadsheet on a German system writes it. Empty when the bytes cannot tell (plain ASCII).
function DetectEncoding(bytes) {
  if (bytes[0] === 0xEF && bytes[1] === 0xBB && bytes[2] === 0xBF) return "utf-8";
  if ((bytes[0] === 0xFF && bytes[1] === 0xFE) || (bytes[0] === 0xFE && bytes[1] === 0xFF)) return "utf-16";
  if (!HasHighBytes(bytes)) return "";
  return ByteLines(bytes).some(function(line) { return HasHighBytes(line) && IsUtf8(line); }) ? "utf-8" : "ansi";
}

// The numbers (from 1) of the lines that a UTF-8 import refuses: not UTF-8, or holding a NUL.
function BadUtf8Lines(bytes) {
  if ((bytes[0] === 0xFF && bytes[1] === 0xFE) || (bytes[0] === 0xFE && bytes[1] === 0xFF)) return {notUtf8: [], nul: []};
  var notUtf8 = [], nul = [];
  $.each(ByteLines(bytes), function(i, line) {
    if (!IsUtf8(line)) notUtf8.push(i + 1);
    if (line.indexOf(0) >= 0) nul.push(i + 1);
  });
  return {notUtf8: notUtf8, nul: nul};
}

// "Zeile 3" or "Zeilen 3, 7 und 9".
function LinesText(lines) {
  if (lines.length === 1) return "Zeile " + lines[0];
  return "Zeilen " + lines.slice(0, -1).join(", ") + " und " + lines[lines.length - 1];
}

// Names the lines the import would stop at: those that are not UTF-8 when the file is to be read as
// UTF-8, and those with a NUL.
function ShowBadLines() {
  var text = "";
  if (fileBytes) {
    var bad = BadUtf8Lines(fileBytes), utf8 = $("[name=\"CSVEncoding\"]").val() === "utf-8";
    if (utf8 && bad.notUtf8.length)
      text = "Kein g\u00FCltiges UTF-8 in " + LinesText(bad.notUtf8) + ". Ein Import als UTF-8 speichert deshalb nichts; "
        + "speichern Sie die Datei ganz als UTF-8.";
    if (bad.nul.length)
      text += (text ? " " : "") + "Ein Nullzeichen (NUL) in " + LinesText(bad.nul) + ": der Import speichert deshalb nichts.";
  }
  $("#previewProblems").text(text);
}

function DecodeBytes(bytes, encoding) {
  if (bytes[0] === 0xFF && bytes[1] === 0xFE) return new TextDecoder("utf-16le").decode(bytes);
  if (bytes[0] === 0xFE && bytes[1] === 0xFF) return new TextDecoder("utf-16be").decode(bytes);
  return new TextDecoder(encoding === "ansi" ? "windows-1252" : "utf-8").decode(bytes).replace(/^\uFEFF/, "");
}

// The separator of the header line: the most frequent of ";", "," and tab outside quotes, or ""
// when the line holds none of them.
function DetectSeparator(text) {
  var counts = {";": 0, ",": 0, "\\t": 0}, quoted = false;
  for (var i = 0; i < text.length; i++) {
    var c = text[i];
    if (c === "\"") quoted = !quoted;
    else if (!quoted && (c === "\r" || c === "\n")) break;
    else if (!quoted && c === ";") counts[";"]++;
    else if (!quoted && c === ",") counts[","]++;
    else if (!quoted && c === "\t") counts["\\t"]++;
  }
  var best = "";
  $.each(counts, function(separator, count) { if (count > 0 && (!best || count > counts[best])) best = separator; });
  return best;
}

function DetectLineBreak(text) {
  var at = text.search(/[\r\n]/);
  if (at < 0) return "";
  return text[at] === "\n" ? "LF" : text[at + 1] === "\n" ? "CRLF" : "CR";
}

// The choices of the page as they are kept: the options and, per field, the header of its column.
function CurrentChoices() {
  var header = fileRows[0] || [], columns = {};
  $("#assignments select").each(function() {
    var field = $(this).attr("data-field"), column = $(this).val();
    columns[field] = column === "" ? "" : header[parseInt(column, 10)];
  });
  return {CSVEncoding: $("[name=\"CSVEncoding\"]").val(), CSVLineBreak: $("[name=\"CSVLineBreak\"]").val(),
    CSVSeparator: $("[name=\"CSVSeparator\"]").val(), CSVDups: $("[name=\"CSVDups\"]").val(), Columns: columns};
}

function SetChoice(name, value) {
  var select = $("[name=\"" + name + "\"]");
  if (value && select.find("option").filter(function() { return this.value === value; }).length) select.val(value);
}

function ShowPreview() {
  var table = $("#preview").empty();
  if (!fileRows.length) return;
  table.append($("<thead>").append($("<tr>").append($.map(fileRows[0], function(c, i) { return $("<th>").text((i + 1) + ": " + c)[0]; }))));
  var body = $("<tbody>").appendTo(table);
  $.each(fileRows.slice(1), function(i, row) { body.append($("<tr>").append($.map(row, function(c) { return $("<td>").text(c)[0]; }))); });
  $("#previewHint").text("Die ersten " + (fileRows.length - 1) + " Zeilen der Datei (ohne Kopfzeile):");
}

// A column header or field name as a header may spell it: letter case, "ss" for "ß" and "ae", "oe",
// "ue" for an umlaut make no difference ("STRASSE" names the field "Straße").
function HeaderKey(text) {
  return $.trim(String(text)).toLowerCase().replace(/\u00DF/g, "ss").replace(/\u00E4/g, "ae")
    .replace(/\u00F6/g, "oe").replace(/\u00FC/g, "ue");
}

function FillAssignments() {
  $.getJSON(importFieldsUrl, {draw: 1}).done(function(reply) {
    var body = $("#assignments tbody").empty(), header = fileRows[0] || [];
    $.each(reply.data, function(i, row) {
      var name = String(row["0"]), label = importFieldLabels[name] || name;
      var select = $("<select>").attr("name", "assignTo[" + (row.DT_RowId - 1) + "]").attr("aria-label", label)
        .attr("data-field", name).append($("<option value=\"\">").text("\u2013 nicht \u00FCbernehmen \u2013"));
      // The column the user gave this field last time, where this file has it; else the column
      // whose header names the field.
      var remembered = (storedChoices.Columns || {})[name], chosen = -1;
      if (typeof remembered === "string" && remembered !== "") chosen = header.indexOf(remembered);
      $.each(header, function(c, column) {
        var option = $("<option>").val(c).text((c + 1) + ": " + column);
        var wanted = HeaderKey(column);
        if (chosen < 0 && remembered !== "" && (wanted === HeaderKey(name) || wanted === HeaderKey(label))) chosen = c;
        select.append(option);
      });
      select.val(chosen < 0 ? "" : String(chosen));
      body.append($("<tr>").append($("<td>").text(label + (row.mandatory === "1" ? " *" : "")), $("<td>").append(select)));
    });
  });
}

function ReadFile() {
  var file = $("#file")[0].files[0];
  if (!file) return;
  var reader = new FileReader();
  reader.onerror = function() {
    KvFieldMessage("#file", "Die Datei " + file.name + " kann nicht gelesen werden. Pr\u00FCfen Sie, ob sie noch da ist und Sie sie lesen d\u00FCrfen.");
  };
  reader.onload = function() {
    var bytes = new Uint8Array(reader.result), binary = "";
    for (var i = 0; i < bytes.length; i++) binary += String.fromCharCode(bytes[i]);
    $("#filecontentBASE64").val(btoa(binary));
    fileBytes = bytes;
    // A new file: what its bytes tell wins over the choices kept from last time.
    var encoding = DetectEncoding(bytes);
    if (encoding === "utf-8" || encoding === "ansi") SetChoice("CSVEncoding", encoding);
    var text = DecodeBytes(bytes, $("[name=\"CSVEncoding\"]").val());
    SetChoice("CSVSeparator", DetectSeparator(text));
    SetChoice("CSVLineBreak", DetectLineBreak(text));
    ShowFile();
  };
  reader.readAsArrayBuffer(file);
}

// The preview and assignment of the chosen file as the page's choices read it.
function ShowFile() {
  if (!fileBytes) return;
  fileRows = SplitCsv(DecodeBytes(fileBytes, $("[name=\"CSVEncoding\"]").val()), Separator(), 6);
  KvFieldMessage("#file", fileRows.length < 2 ? "Die Datei enth\u00E4lt au\u00DFer der Kopfzeile keine Zeilen." : "");
  ShowPreview();
  ShowBadLines();
  FillAssignments();
}

$(function() {
  $("#file").on("change", ReadFile);
  // The file dialog closed without a file. Its usual cause when the user did pick one: a path typed
  // into the dialog and confirmed with the Enter key, which the dialog drops.
  $("#file").on("cancel", function() {
    KvFieldMessage("#file", "Es wurde keine Datei \u00FCbernommen. Ein im Dialog eingetippter Pfad wird nur mit dem Knopf \u201E\u00D6ffnen\u201C \u00FCbernommen, nicht mit der Eingabetaste.");
  });
  $("[name=\"CSVSeparator\"],[name=\"CSVEncoding\"]").on("change", ShowFile);
  $.getJSON("importsettings.php", {page: importSettingsPage}).done(function(choices) {
    storedChoices = $.isPlainObject(choices) ? choices : {};
    $.each(["CSVEncoding", "CSVLineBreak", "CSVSeparator", "CSVDups"], function(i, name) { SetChoice(name, storedChoices[name]); });
  });
  $("#import").on("submit", function(event) {
    event.preventDefault();
    if (!$("#filecontentBASE64").val()) {
      KvFieldMessage("#file", "Bitte zuerst eine CSV-Datei w\u00E4hlen.");
      return;
    }
    KvBlock("Die Daten werden importiert ...");
    // The choices are kept first; the import runs whether or not they could be kept.
    var form = this;
    KvPostJSON("importsettings.php", {page: importSettingsPage, settings: CurrentChoices()}).always(function() { form.submit(); });
  });
});
