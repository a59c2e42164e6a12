// The figures that tell one document from the next of its kind: its open amount, the sum to pay,
// its due date and its number. A mail text kept as the template of the kind must hold none of
// them, or the next buyer's mail names this buyer's figures. They count however written
// ("1.208,33", "1208,33 EUR", "€ 1208,33", "1208.33"; "16.03.2026", "16.3.26", "2026-03-16",
// "16. März 2026"; "re-1005" for "RE-1005"), but only as a whole word: "HZ-711,61", "1711,61" or
// "RE-10051" are other words. A number of digits only does not count: it cannot be told from other
// figures a text holds. The text is read once, character by character (needs decimal.js).

function IsDigitChar(c) { return c >= "0" && c <= "9"; }
function IsAsciiLetter(c) { return (c >= "a" && c <= "z") || (c >= "A" && c <= "Z"); }
function IsLetter(c) { return IsAsciiLetter(c) || (c > "\u007F" && /^\p{L}$/u.test(c)); }
function IsLetterOrDigit(c) { return IsDigitChar(c) || IsAsciiLetter(c) || (c > "\u007F" && /^[\p{L}\p{N}]$/u.test(c)); }
// A character that joins two parts of one word ("HZ-711", "711,61", "RE/2026").
function IsJoiner(c) { return c !== "" && "-./,'_\u2010\u2011".indexOf(c) >= 0; }
function IsBlank(c) { return c === " " || c === "\t" || c === "\u00A0" || c === "\u202F"; }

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

// The amount written at index at, when one starts there: {end, start, value} with the
// currency beside it taken in; a number without decimals counts as an amount only with a
// currency or a dash ("1208 €", "1208,-").
function AmountAt(text, at, code) {
  var end = DigitsFrom(text, at);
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
  var readings = [WrittenValue(number, ",", ".'"), WrittenValue(number, ".", ",'")];
  var values = readings.filter(function(reading) {
    return reading !== null && (!reading.whole || dashed || before >= 0 || after >= 0);
  }).map(function(reading) { return reading.value; });
  return values.length ? {start: before >= 0 ? before : at, end: after >= 0 ? after : end, values: values} : null;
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
// "16.3.26", "2026-03-16", "16. M\u00E4rz 2026".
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
      if (end - numberEnd - 1 !== 2 && end - numberEnd - 1 !== 4) return null;
      year = Read(numberEnd + 1, end);
    } else {
      while (IsBlank(text.charAt(next))) next++;
      var nameEnd = next;
      while (IsLetter(text.charAt(nameEnd))) nameEnd++;
      month = MonthOfName(text.slice(next, nameEnd));
      if (!month) return null;
      var yearAt = nameEnd + (text.charAt(nameEnd) === "." ? 1 : 0);
      if (!IsBlank(text.charAt(yearAt))) return null;
      while (IsBlank(text.charAt(yearAt))) yearAt++;
      end = DigitsFrom(text, yearAt);
      if (end - yearAt !== 4) return null;
      year = Read(yearAt, end);
    }
    if (year < 100) year += 2000;
  } else {
    return null;
  }
  return EndsWord(text, end) ? {end: end, year: year, month: month, day: day} : null;
}

// The first of the document's figures that text holds, as written there: {written, what}, what
// naming the figure in German; null when it holds none. document: {OpenAmount, AmountToPay (null
// without a fee), Currency} in millionths and the stored texts {DueDate ("2026-03-16"), Number}.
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
  for (var at = 0; at < text.length; at++) {
    var c = text.charAt(at);
    if (numberCounts && (c === firstLetters[0] || c === firstLetters[1]) && StartsWord(text, at) &&
        text.substr(at, number.length).toLowerCase() === lowerNumber && EndsWord(text, at + number.length))
      return {written: text.substr(at, number.length), what: "die Nummer"};
    // Only where a word starts (or a currency's letters stand right before it), so that each
    // figure is read once.
    var wordStart = StartsWord(text, at);
    if (!IsDigitChar(c) || !(wordStart || IsLetter(text.charAt(at - 1)))) continue;
    var date = due && wordStart ? DateAt(text, at) : null;
    if (date && date.year === +due[1] && date.month === +due[2] && date.day === +due[3])
      return {written: text.slice(at, date.end), what: "das F\u00E4lligkeitsdatum"};
    var amount = AmountAt(text, at, code);
    if (!amount) continue;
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
