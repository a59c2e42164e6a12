// The mail page's text: composed of the template, the lines the page adds and the signature, and
// taken apart again when the user keeps his text as the template.

// A short line that takes leave of the reader ("Mit freundlichen Gr\u00FC\u00DFen", "Viele Gr\u00FC\u00DFe").
function IsClosingGreeting(line) {
  var text = $.trim(line || "");
  return text.length <= 60 && /gr(\u00FC|ue|u)(\u00DF|ss)|hochachtungsvoll/i.test(text);
}

// "PS:", "P.S.", "PS" opening a line.
function IsPostscript(line) { return /^p\.?\s?s\.?(\s|:|$)/i.test($.trim(line || "")); }

function TextLines(text) { return text.split(/\r\n?|\n/); }

// The mail text as the page composes it, line by line: the template up to its closing greeting (its
// last line that takes leave, or its end when it has none), a paragraph of the added lines, the
// closing greeting, the signature, and a postscript that the template carries after its closing
// greeting: its lines from one that opens with "PS" on, with a blank line before it or not (a
// postscript written right below a signature that opens with a greeting is kept right below that
// greeting). A signature that opens with a greeting of its own stands in for the template's. Each
// line names whose it is: "demand" (an added line), "signature" or "" (the template's; a greeting
// that opens the signature counts as the template's closing greeting).
function ComposedMailLines(template, added, signature) {
  var lines = TextLines(template.trimEnd()), postscript = [], greeted = false;
  for (var p = 1; p < lines.length; p++) {
    if (greeted && IsPostscript(lines[p])) {
      postscript = lines.slice(p);
      lines = TextLines(lines.slice(0, p).join("\n").trimEnd());
      break;
    }
    greeted = greeted || IsClosingGreeting(lines[p]);
  }
  var end = lines.length;
  for (var i = lines.length - 1; i > 0; i--)
    if (IsClosingGreeting(lines[i])) { end = i; break; }
  var closing = lines.slice(end), signed = TextLines(signature), opening = -1;
  $.each(signed, function(k, line) { if ($.trim(line) !== "") { opening = k; return false; } });
  var signatureGreets = opening >= 0 && IsClosingGreeting(signed[opening]);
  if (closing.length && signatureGreets) closing.shift();
  function Marked(part, kind) { return part.map(function(text) { return {text: text, kind: kind}; }); }
  var parts = [Marked(TextLines(lines.slice(0, end).join("\n").trimEnd()), "")];
  if (added.length) parts.push(Marked(added, "demand"));
  if (closing.length) parts.push(Marked(closing, ""));
  parts.push(signed.map(function(text, k) {
    return {text: text, kind: k === opening && signatureGreets ? "" : "signature"};
  }));
  if (postscript.length) parts.push(Marked(postscript, ""));
  var composed = [];
  $.each(parts, function(k, part) {
    if (k > 0) composed.push({text: "", kind: ""});
    composed.push.apply(composed, part);
  });
  return composed;
}

function MailTextOf(composed) { return composed.map(function(line) { return line.text; }).join("\n"); }

// The pairs [i, j] of a longest common subsequence of the texts a and b, in order. Past a bound of
// work the middle, where they differ, stays unpaired.
function CommonLines(a, b) {
  var start = 0, endA = a.length, endB = b.length, head = [], tail = [];
  while (start < endA && start < endB && a[start] === b[start]) head.push([start, start]), start++;
  while (endA > start && endB > start && a[endA - 1] === b[endB - 1]) endA--, endB--, tail.unshift([endA, endB]);
  var n = endA - start, m = endB - start, width = m + 1, middle = [];
  if (n > 0 && m > 0 && n * m <= 4000000) {
    var longest = new Int32Array((n + 1) * width);
    for (var i = n - 1; i >= 0; i--)
      for (var j = m - 1; j >= 0; j--)
        longest[i * width + j] = a[start + i] === b[start + j] ? longest[(i + 1) * width + j + 1] + 1 :
          Math.max(longest[(i + 1) * width + j], longest[i * width + j + 1]);
    for (i = 0, j = 0; i < n && j < m;) {
      if (a[start + i] === b[start + j]) middle.push([start + i, start + j]), i++, j++;
      else if (longest[(i + 1) * width + j] >= longest[i * width + j + 1]) i++;
      else j++;
    }
  }
  return head.concat(middle, tail);
}

// A word without the marks around it ("(Jana," -> "jana"), read by one scan from each end: a
// pattern anchored at the end would be tried from every position of a long run of marks.
function WithoutOuterMarks(word) {
  var chars = Array.from(word), start = 0, end = chars.length;
  function IsLetterOrDigit(c) { return /^[\p{L}\p{N}]$/u.test(c); }
  while (start < end && !IsLetterOrDigit(chars[start])) start++;
  while (end > start && !IsLetterOrDigit(chars[end - 1])) end--;
  return chars.slice(start, end).join("");
}

// The words of a line, in lower case and without the punctuation around them; the first 100.
function WordsOf(line) {
  return $.trim(line).toLowerCase().split(/\s+/).slice(0, 100)
    .map(WithoutOuterMarks)
    .filter(function(word) { return word !== ""; });
}

// How much of two lines is the same: their common words in order, against the longer line's words.
function Resemblance(a, b) {
  if (!a.length || !b.length) return 0;
  var row = new Array(b.length + 1).fill(0);
  for (var i = 0; i < a.length; i++) {
    var diagonal = 0;
    for (var j = 0; j < b.length; j++) {
      var above = row[j + 1];
      row[j + 1] = a[i] === b[j] ? diagonal + 1 : Math.max(row[j + 1], row[j]);
      diagonal = above;
    }
  }
  return row[b.length] / Math.max(a.length, b.length);
}

// Pairs the lines s with the lines c in order, as many as can be and each with the one it resembles
// most, where two lines resemble each other at least by least: for each of s the index into c, or
// -1. Past a bound of work none are paired.
function PairedInOrder(s, c, least) {
  var paired = s.map(function() { return -1; });
  if (!s.length || !c.length || s.length * c.length > 200000) return paired;
  var width = c.length + 1, best = new Float64Array((s.length + 1) * width), sw = s.map(WordsOf), cw = c.map(WordsOf);
  var resemblance = s.map(function(line, i) { return c.map(function(other, j) { return Resemblance(sw[i], cw[j]); }); });
  function Pair(i, j) { return resemblance[i][j] < least ? -1 : 1 + resemblance[i][j] + best[(i + 1) * width + j + 1]; }
  for (var i = s.length - 1; i >= 0; i--)
    for (var j = c.length - 1; j >= 0; j--)
      best[i * width + j] = Math.max(Pair(i, j), best[(i + 1) * width + j], best[i * width + j + 1]);
  for (i = 0, j = 0; i < s.length && j < c.length;) {
    if (best[i * width + j] === Pair(i, j)) paired[i++] = j++;
    else if (best[i * width + j] === best[(i + 1) * width + j]) i++;
    else j++;
  }
  return paired;
}

// The user's part of a mail text, as "als Vorlage speichern" keeps it: none of the lines the page
// put in (composed, as ComposedMailLines made it), in whatever form the user left them, so that the
// next mail of the kind names its own document's figures once and the signature once.
// The text's lines that are not blank are set beside the composed ones (their longest common
// subsequence; blanks around and within a line count as one), which tells where each stands. In a
// stretch where the two differ, its lines are paired in order with the composed lines of the
// stretch, each with the one it resembles most (Resemblance): where these are all the page's, as
// many as can be, so that each page line takes the line that stands in its place; else only lines
// of which half the words of the longer one, in order, are the other's. A line of the text is the
// page's, and left out, when
// - it stands where a page line stood: it is that line, or it is paired with it (an amount line or
//   payment sentence changed goes as the unchanged one does);
// - it is a page line moved, copied or changed elsewhere: it holds an added line (words added or
//   not), it is a line of the signature, or it resembles by half a page line that lost its place.
// Every other line is the user's and stays as he wrote it, figures included (the mail page keeps
// no text that still holds its document's own: FirstDocumentFigure); so does a greeting that opens
// the signature, as the text's closing greeting. Blank lines that parted left-out lines
// from the text go with them.
function TemplateOfMailText(text, composed) {
  function Plain(line) { return $.trim(line).replace(/\s+/g, " "); }
  function Filled(keys) { return keys.map(function(key, i) { return key === "" ? -1 : i; }).filter(function(i) { return i >= 0; }); }
  var lines = text.replace(/\r\n?/g, "\n").trimEnd().split("\n");
  var keys = lines.map(Plain), theirs = composed.map(function(line) { return Plain(line.text); });
  var kind = lines.map(function() { return ""; }), inPlace = lines.map(function() { return false; });
  var placed = composed.map(function() { return false; });
  var s = Filled(keys), c = Filled(theirs);
  function Settle(fromLine, toLine, fromComposed, toComposed) {
    var stretch = s.slice(fromLine, toLine), page = c.slice(fromComposed, toComposed);
    var allPage = page.every(function(j) { return composed[j].kind !== ""; });
    PairedInOrder(stretch.map(function(i) { return keys[i]; }), page.map(function(j) { return theirs[j]; }), allPage ? 0 : 0.5)
      .forEach(function(at, k) { if (at >= 0) kind[stretch[k]] = composed[page[at]].kind, placed[page[at]] = true; });
  }
  var line = 0, at = 0;
  CommonLines(s.map(function(i) { return keys[i]; }), c.map(function(j) { return theirs[j]; }))
    .concat([[s.length, c.length]]).forEach(function(pair) {
      Settle(line, pair[0], at, pair[1]);
      if (pair[0] < s.length) kind[s[pair[0]]] = composed[c[pair[1]]].kind, inPlace[s[pair[0]]] = placed[c[pair[1]]] = true;
      line = pair[0] + 1, at = pair[1] + 1;
    });
  function Moved(key) {
    return key !== "" && composed.some(function(page, j) {
      if (page.kind === "" || theirs[j] === "") return false;
      if (page.kind === "demand" ? key.indexOf(theirs[j]) >= 0 : key === theirs[j]) return true;
      return !placed[j] && Resemblance(WordsOf(key), WordsOf(theirs[j])) >= 0.5;
    });
  }
  var kept = [], afterLeftOut = false;
  lines.forEach(function(line, i) {
    if (kind[i] !== "" || (!inPlace[i] && Moved(keys[i]))) {
      afterLeftOut = true;
      return;
    }
    var blank = keys[i] === "";
    if (blank && afterLeftOut && (!kept.length || $.trim(kept[kept.length - 1]) === "")) return;
    afterLeftOut = afterLeftOut && blank;
    kept.push(line);
  });
  return kept.join("\n").trimEnd();
}
