// Cells of the pages' lists. Stored values carry HTML entities ("M&amp;M"); a cell shows the text
// they stand for, inserted as text, so neither an entity nor markup in a value is ever taken as HTML.
// Use it as the DataTables render function of every column:
//   columnDefs: [{targets: "_all", render: KvCellText}]

// The entities decoded once: "&amp;lt;" gives "&lt;", never "<".
function KvDecodeEntities(text) {
  var named = {amp: "&", lt: "<", gt: ">", quot: "\"", apos: "'"};
  return String(text).replace(/&(amp|lt|gt|quot|apos|#([0-9]{1,7})|#[xX]([0-9a-fA-F]{1,6}));/g,
    function(entity, name, decimal, hex) {
      if (decimal === undefined && hex === undefined) return named[name];
      var code = decimal !== undefined ? parseInt(decimal, 10) : parseInt(hex, 16);
      if (code < 1 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return entity;
      return String.fromCodePoint(code);
    });
}

// HTML that shows text as it is.
function KvTextAsHtml(text) {
  return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;").replace(/'/g, "&#39;");
}

// DataTables render function: the decoded text for sorting and searching, escaped for display.
function KvCellText(data, type) {
  if (data === null || data === undefined) return "";
  var text = KvDecodeEntities(data);
  return type === "display" ? KvTextAsHtml(text) : text;
}

if (typeof module !== "undefined") module.exports = {KvDecodeEntities: KvDecodeEntities, KvTextAsHtml: KvTextAsHtml, KvCellText: KvCellText};
