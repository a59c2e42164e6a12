// The figures that tell one document from the next of its kind: its open amount, the sum to pay,
// its due date, its number, its buyer's name and the name of the buyer's contact person. A mail
// text kept as the template of the kind must hold none of them, or the next buyer's mail names this
// buyer's figures. They count however written ("1.208,33", "1 208,33" with a blank, a no-break or
// a narrow no-break space, "1208,33 EUR", "€ 1208,33", "1208.33"; "16.03.2026", "16.3.26",
// "2026-03-16", "16. März 2026", the day and month alone: "16.03.", "16. März"; "re-1005" for
// "RE-1005", also joined to a word: "RE-1005-Rechnung"; a name in any letter case, the contact
// person's surname also alone: "Frau Schäfer" for "Anna Schäfer"), but only as a whole word:
// "HZ-711,61", "1711,61", "RE-10051", "AB-RE-1005" or "Schäferhof" are other words, and
// "1 208,33" is another amount than "208,33". A number of digits only does not count: it cannot be
// told from other figures a text holds. The text is read once, character by character (needs
// decimal.js).

function IsDigitChar(c) { return c >= "0" && c <= "9"; }
function IsAsciiLetter(c) { return (c >= "a" && c <= "z") || (c >= "A" && c <= "Z"); }
function IsLetter(c) { return IsAsciiLetter(c) || (c > "\u007F" && /^\p{L}$/u.test(c)); }
function IsLetterOrDigit(c) { return IsDigitChar(c) || IsAsciiLetter(c) || (c > "\u007F" && /^[\p{L}\p{N}]$/u.test(c)); }
// A character that joins two parts of one word ("HZ-711", "711,61", "RE/2026").
function IsJoiner(c) { return c !== "" && "-./,'_\u2010\u2011".indexOf(c) >= 0; }
function IsBlank(c) { return c === " " || c === "\t" || c === "\u00A0" || c === "\u202F"; }
function IsSpace(c) { return IsBlank(c) || c === "\n" || c === "\r"; }
// The blanks that set thousands apart ("1 208,33"): a blank, a no-break and a narrow no-break space.
function IsGroupBlank(c) { return c === " " || c === "\u00A0" || c === "\u202F"; }
function IsHyphen(c) { return c === "-" || c === "\u2010" || c === "\u2011"; }

// Whether a word starts at index at of text, and whether one ends before index at.
function StartsWord(text, at) {
  var before = text.charAt(at - 1);
  return !IsLetterOrDigit(before) && !(IsJoiner(before) && IsLetterOrDigit(text.charAt(at - 2)));
}
function EndsWord(text, at) {
  var after = text.charAt(at);
  return !IsLetterOrDigit(after) && !(IsJoiner(after) && IsLetterOrDigit(text.charAt(at + 1)));
}

function DigitsFrom(text, at) {
  var end = at;
  while (IsDigitChar(text.charAt(end))) end++;
  return end;
}

// A currency written beside an amount: a currency sign, "EUR", "Euro" or the document's code.
function IsCurrencyWord(word, code) {
  var lower = word.toLowerCase();
  return lower === "eur" || lower === "euro" || (code !== "" && lower === code.toLowerCase());
}
// The end of the currency that follows the amount ending at index at (blanks between them
// allowed), or -1.
function CurrencyAfter(text, at, code) {
  var start = at;
  while (IsBlank(text.charAt(start))) start++;
  if (/^\p{Sc}$/u.test(text.charAt(start))) return start + 1;
  var end = start;
  while (IsLetter(text.charAt(end))) end++;
  return end > start && IsCurrencyWord(text.slice(start, end), code) && EndsWord(text, end) ? end : -1;
}
// The start of the currency that stands before the amount starting at index at, or -1.
function CurrencyBefore(text, at, code) {
  var end = at;
  while (end > 0 && IsBlank(text.charAt(end - 1))) end--;
  if (end > 0 && /^\p{Sc}$/u.test(text.charAt(end - 1))) return end - 1;
  var start = end;
  while (start > 0 && IsLetter(text.charAt(start - 1))) start--;
  return start < end && IsCurrencyWord(text.slice(start, end), code) && StartsWord(text, start) ? start : -1;
}

// The value in millionths of a number as written with this decimal mark and these thousands
// marks ("1.208,33" with "," and ".'"); null when it is not written so. A number without decimals
// gives {value, whole: true}.
function WrittenValue(number, decimalMark, groupMarks) {
  var parts = number.split(decimalMark);
  if (parts.length > 2) return null;
  var fraction = parts.length === 2 ? parts[1] : "", groups = [""];
  for (var i = 0; i < parts[0].length; i++) {
    var c = parts[0].charAt(i);
    if (IsDigitChar(c)) groups[groups.length - 1] += c;
    else if (groupMarks.indexOf(c) >= 0) groups.push("");
    else return null;
  }
  if (!/^\d*$/.test(fraction) || fraction.length > KvDecimal.Scale) return null;
  if (groups.length > 1 && (groups[0].length < 1 || groups[0].length > 3 ||
      groups.slice(1).some(function(group) { return group.length !== 3; }))) return null;
  var digits = groups.join("") + fraction;
  if (digits === "" || digits.length > 40) return null;
  return {value: BigInt(digits) * 10n ** BigInt(KvDecimal.Scale - fraction.length), whole: parts.length === 1};
}

// More thousands set apart by blanks than any amount of a document has: a longer row of digit
// groups is no amount, and reading stops there, so each word of the row costs the same.
var MostBlankGroups = 6;

// The amount written at index at, when one starts there: {end, start, values, grouped} with the
// currency beside it taken in, grouped the end of its digits when blanks set its thousands apart
// (else 0); a number without decimals counts as an amount only with a currency or a dash
// ("1208 €", "1208,-").
function AmountAt(text, at, code) {
  var end = DigitsFrom(text, at), groups = 0;
  // Blanks set thousands apart only after a first group of one to three digits, and only before
  // the other marks ("1 208,33", "1 208.333,33").
  while (end - at <= 3 && IsGroupBlank(text.charAt(end)) && DigitsFrom(text, end + 1) === end + 4) {
    if (++groups > MostBlankGroups) return null;
    end += 4;
  }
  var grouped = groups > 0 ? end : 0;
  while ((text.charAt(end) === "." || text.charAt(end) === "," || text.charAt(end) === "'") &&
         IsDigitChar(text.charAt(end + 1)))
    end = DigitsFrom(text, end + 1);
  var number = text.slice(at, end), dashed = false;
  if (text.charAt(end) === "," && text.charAt(end + 1) === "-") {
    dashed = true;
    end += text.charAt(end + 2) === "-" ? 3 : 2;
  }
  var before = CurrencyBefore(text, at, code), after = CurrencyAfter(text, end, code);
  if (!StartsWord(text, at) && !(before >= 0 && IsLetter(text.charAt(at - 1)))) return null;
  if (after >= 0 ? !EndsWord(text, after) : !EndsWord(text, end)) return null;
  var readings = [WrittenValue(number, ",", ".' \u00A0\u202F"), WrittenValue(number, ".", ",' \u00A0\u202F")];
  var values = readings.filter(function(reading) {
    return reading !== null && (!reading.whole || dashed || before >= 0 || after >= 0);
  }).map(function(reading) { return reading.value; });
  return values.length ? {start: before >= 0 ? before : at, end: after >= 0 ? after : end, values: values,
                          grouped: grouped} : null;
}

var GermanMonths = ["januar", "februar", "m\u00E4rz", "april", "mai", "juni", "juli", "august", "september",
                    "oktober", "november", "dezember"];
// The month of a German month's name or its short form ("M\u00E4rz", "Maerz", "Mrz", "Sept"); 0
// for none.
function MonthOfName(name) {
  var lower = name.toLowerCase().replace("ae", "\u00E4");
  for (var i = 0; i < GermanMonths.length; i++) {
    var month = GermanMonths[i];
    if (lower === month || (lower.length >= 3 && month.indexOf(lower) === 0) || (i === 2 && lower === "mrz")) return i + 1;
  }
  return 0;
}

// The date written at index at, when one starts there: {end, year, month, day}. "16.03.2026",
// "16.3.26", "2026-03-16", "16. M\u00E4rz 2026"; year null for the day and month alone: "16.03.",
// "16. M\u00E4rz".
function DateAt(text, at) {
  var first = DigitsFrom(text, at), length = first - at, day, month, year, end;
  function Read(from, to) { return parseInt(text.slice(from, to), 10); }
  if (length === 4 && text.charAt(first) === "-") {
    var monthEnd = DigitsFrom(text, first + 1);
    if (monthEnd - first - 1 < 1 || monthEnd - first - 1 > 2 || text.charAt(monthEnd) !== "-") return null;
    end = DigitsFrom(text, monthEnd + 1);
    if (end - monthEnd - 1 < 1 || end - monthEnd - 1 > 2) return null;
    year = Read(at, first), month = Read(first + 1, monthEnd), day = Read(monthEnd + 1, end);
  } else if (length >= 1 && length <= 2) {
    day = Read(at, first);
    var next = first + (text.charAt(first) === "." ? 1 : 0);
    if (next > first && IsDigitChar(text.charAt(next))) {
      var numberEnd = DigitsFrom(text, next);
      if (numberEnd - next > 2 || text.charAt(numberEnd) !== ".") return null;
      month = Read(next, numberEnd);
      end = DigitsFrom(text, numberEnd + 1);
      if (end === numberEnd + 1) year = null;
      else if (end - numberEnd - 1 !== 2 && end - numberEnd - 1 !== 4) return null;
      else year = Read(numberEnd + 1, end);
    } else {
      while (IsBlank(text.charAt(next))) next++;
      var nameEnd = next;
      while (IsLetter(text.charAt(nameEnd))) nameEnd++;
      month = MonthOfName(text.slice(next, nameEnd));
      if (!month) return null;
      var afterName = nameEnd + (text.charAt(nameEnd) === "." ? 1 : 0), yearAt = afterName;
      while (IsBlank(text.charAt(yearAt))) yearAt++;
      end = DigitsFrom(text, yearAt);
      // Without a year of four digits after it, the month's name ends the date.
      if (yearAt > afterName && end - yearAt === 4 && EndsWord(text, end)) year = Read(yearAt, end);
      else year = null, end = nameEnd;
    }
    if (year !== null && year < 100) year += 2000;
  } else {
    return null;
  }
  return EndsWord(text, end) ? {end: end, year: year, month: month, day: day} : null;
}

// Whether the document's number written at index at ends there: as a word of its own, or joined
// by a hyphen to a word that follows ("RE-1005-Rechnung"); a digit after the hyphen makes another
// number ("RE-1005-2").
function EndsNumber(text, at) {
  return EndsWord(text, at) || (IsHyphen(text.charAt(at)) && IsLetter(text.charAt(at + 1)));
}

// The end of name written at index at as a whole word, or -1: letter case aside, and any run of
// blanks or line breaks where the name has blanks.
function NameEnd(text, at, name) {
  var end = at;
  for (var i = 0; i < name.length;) {
    var n = name.charAt(i);
    if (IsSpace(n)) {
      if (!IsSpace(text.charAt(end))) return -1;
      while (IsSpace(name.charAt(i))) i++;
      while (IsSpace(text.charAt(end))) end++;
      continue;
    }
    var c = text.charAt(end);
    if (c !== n && c.toLowerCase() !== n.toLowerCase()) return -1;
    i++, end++;
  }
  return EndsWord(text, end) ? end : -1;
}

// The names of the document's buyer that count ({name, first, what}, first its first character
// in lower and upper case): the buyer's name, the contact person's name and its last word, the
// surname, which a greeting names alone ("Hallo Frau Sch\u00E4fer"). A name of fewer than two
// letters does not count: it cannot be told from other words.
function BuyerNames(buyerName, contactName) {
  var names = [];
  function Add(name, what) {
    var letters = 0;
    for (var i = 0; i < name.length && letters < 2; i++) if (IsLetter(name.charAt(i))) letters++;
    if (letters < 2) return;
    var first = name.charAt(0);
    names.push({name: name, first: [first.toLowerCase(), first.toUpperCase()], what: what});
  }
  Add(String(buyerName || "").trim(), "den Namen des Kunden");
  var contact = String(contactName || "").trim(), last = contact.length;
  Add(contact, "den Namen des Ansprechpartners");
  while (last > 0 && !IsSpace(contact.charAt(last - 1))) last--;
  if (last > 0) Add(contact.slice(last), "den Namen des Ansprechpartners");
  return names;
}

// The first of the document's figures that text holds, as written there: {written, what}, what
// naming the figure in German; null when it holds none. document: {OpenAmount, AmountToPay (null
// without a fee), Currency} in millionths and the stored texts {DueDate ("2026-03-16"), Number,
// BuyerName, ContactName} (the names as a person typed them).
function FirstDocumentFigure(text, document) {
  var amounts = [{value: document.OpenAmount, what: "den offenen Betrag"}];
  if (document.AmountToPay !== null && document.AmountToPay !== undefined)
    amounts.push({value: document.AmountToPay, what: "den zu zahlenden Betrag"});
  amounts.forEach(function(amount) {
    var cents = KvDecimal.Round(amount.value, 2);
    amount.value = cents < 0n ? -cents : cents;
  });
  var due = /^(\d{4})-(\d{2})-(\d{2})/.exec(document.DueDate || "");
  var number = document.Number || "", numberCounts = /\D/.test(number), lowerNumber = number.toLowerCase();
  var firstLetters = [lowerNumber.charAt(0), number.charAt(0).toUpperCase()];
  var code = document.Currency || "";
  var names = BuyerNames(document.BuyerName, document.ContactName);
  // The end of the digits of an amount whose thousands blanks set apart: its groups are read as
  // part of it, never as amounts of their own ("1 208,33" holds no "208,33").
  var groupedEnd = 0;
  for (var at = 0; at < text.length; at++) {
    var c = text.charAt(at);
    if (numberCounts && (c === firstLetters[0] || c === firstLetters[1]) && StartsWord(text, at) &&
        text.substr(at, number.length).toLowerCase() === lowerNumber && EndsNumber(text, at + number.length))
      return {written: text.substr(at, number.length), what: "die Nummer"};
    for (var n = 0; n < names.length; n++) {
      if (c !== names[n].first[0] && c !== names[n].first[1]) continue;
      var nameEnd = StartsWord(text, at) ? NameEnd(text, at, names[n].name) : -1;
      if (nameEnd >= 0) return {written: text.slice(at, nameEnd), what: names[n].what};
    }
    // Only where a word starts (or a currency's letters stand right before it), so that each
    // figure is read once.
    var wordStart = StartsWord(text, at);
    if (!IsDigitChar(c) || !(wordStart || IsLetter(text.charAt(at - 1))) || at < groupedEnd) continue;
    var date = due && wordStart ? DateAt(text, at) : null;
    var dueDay = date && date.month === +due[2] && date.day === +due[3];
    if (dueDay && (date.year === null || date.year === +due[1]))
      return {written: text.slice(at, date.end), what: "das F\u00E4lligkeitsdatum"};
    var amount = AmountAt(text, at, code);
    if (!amount) continue;
    groupedEnd = Math.max(groupedEnd, amount.grouped);
    for (var i = 0; i < amounts.length; i++)
      if (amount.values.indexOf(amounts[i].value) >= 0)
        return {written: text.slice(amount.start, amount.end), what: amounts[i].what};
  }
  return null;
}

// The sentence beside a text that is not kept as the template because it holds figure.
function DocumentFigureMessage(figure) {
  return "Der Text enth\u00E4lt \u201E" + figure.written + "\u201C, " + figure.what + " dieses Dokuments; als " +
    "Vorlage gespeichert, st\u00FCnde diese Angabe in den E-Mails zu anderen Dokumenten. Bitte entfernen Sie sie " +
    "aus dem Text oder speichern Sie den Text nicht als Vorlage.";
}
