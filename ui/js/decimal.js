// Exact decimal numbers for money, quantities and rates. A value is a BigInt counting millionths
// (Scale digits after the point), so sums like 0.1 + 0.2 or 3 x 33.33 never meet binary floating
// point. Stored texts use a dot and no thousands separator ("1234.5"); the fields show German
// numbers ("1.234,50").
var KvDecimal = (function() {
  var Scale = 6;
  var One = 1000000n;

  function Pow10(digits) { return 10n ** BigInt(digits); }

  // value / divisor, rounded half away from zero
  function DivideRounded(value, divisor) {
    var negative = (value < 0n) !== (divisor < 0n);
    var a = value < 0n ? -value : value, b = divisor < 0n ? -divisor : divisor;
    var quotient = a / b;
    if ((a % b) * 2n >= b) quotient += 1n;
    return negative ? -quotient : quotient;
  }

  // A stored decimal text (or a JSON number) to a value; null when it is no number.
  function Parse(text) {
    if (text === null || text === undefined) return null;
    var s = String(text).trim();
    var m = /^([+-]?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?$/.exec(s);
    if (!m || (m[2] === "" && (m[3] === undefined || m[3] === ""))) return null;
    var digits = m[2] + (m[3] || ""), decimals = (m[3] || "").length - (m[4] ? parseInt(m[4], 10) : 0);
    var value = BigInt(digits === "" ? "0" : digits);
    value = decimals <= Scale ? value * Pow10(Scale - decimals) : DivideRounded(value, Pow10(decimals - Scale));
    return m[1] === "-" ? -value : value;
  }

  // Digits a typed number may have before and after its decimal mark unless a field names others:
  // 15 in all, as many as the stored REAL columns keep exactly, and the pages' own 6 decimals.
  var WholeDigits = 9, FractionDigits = 6;

  function IsDigits(text) {
    for (var i = 0; i < text.length; i++) {
      var c = text.charCodeAt(i);
      if (c < 48 || c > 57) return false;
    }
    return true;
  }

  // "1.234.567" as "1234567"; null unless 1 to 3 digits come first and each dot has 3 after it.
  function Ungrouped(text) {
    var groups = text.split(".");
    if (groups[0].length < 1 || groups[0].length > 3 || !IsDigits(groups[0])) return null;
    for (var i = 1; i < groups.length; i++) if (groups[i].length !== 3 || !IsDigits(groups[i])) return null;
    return groups.join("");
  }

  // The sign and the digits before and after the decimal mark of a typed number; null when it is
  // none. One pass over the text, whatever its length; an exponent is no German number.
  function GermanParts(s) {
    var negative = s.charAt(0) === "-", whole, fraction = "";
    if (negative || s.charAt(0) === "+") s = s.slice(1);
    var commaParts = s.split(","), dotParts = s.split(".");
    if (commaParts.length > 2) return null;
    if (commaParts.length === 2) {
      whole = commaParts[0].indexOf(".") >= 0 ? Ungrouped(commaParts[0]) : commaParts[0];
      fraction = commaParts[1];
    } else if (dotParts.length > 1 && Ungrouped(s) !== null) {
      whole = Ungrouped(s);
    } else {
      if (dotParts.length > 2) return null;
      whole = dotParts[0];
      fraction = dotParts.length === 2 ? dotParts[1] : "";
    }
    if (whole === null || !IsDigits(whole) || !IsDigits(fraction) || whole + fraction === "") return null;
    return {negative: negative, whole: whole, fraction: fraction};
  }

  // What a person types in a German field: "1.234,56", "1234,56", "12,5", "-3", also "12.50".
  // A dot before exactly three digits groups thousands unless the text has no comma and only one
  // dot that is not followed by three digits; null when it is no number or has more than
  // wholeDigits digits before its decimal mark or fractionDigits after it (by default 9 and 6).
  function ParseGerman(text, wholeDigits, fractionDigits) {
    var s = String(text === null || text === undefined ? "" : text).replace(/[\s\u00A0\u20AC]/g, "");
    var parts = s === "" ? null : GermanParts(s);
    if (parts === null) return null;
    if (parts.whole.length > (wholeDigits === undefined ? WholeDigits : wholeDigits)) return null;
    if (parts.fraction.length > Math.min(fractionDigits === undefined ? FractionDigits : fractionDigits, Scale)) return null;
    var value = BigInt(parts.whole + parts.fraction + "0".repeat(Scale - parts.fraction.length));
    return parts.negative ? -value : value;
  }

  // The value rounded to digits decimals (still counted in millionths).
  function Round(value, digits) {
    var step = Pow10(Scale - digits);
    return DivideRounded(value, step) * step;
  }

  function Digits(value, digits, groupSeparator, decimalSeparator) {
    var rounded = DivideRounded(value, Pow10(Scale - digits));
    var negative = rounded < 0n, text = (negative ? -rounded : rounded).toString();
    while (text.length <= digits) text = "0" + text;
    var whole = text.slice(0, text.length - digits), fraction = text.slice(text.length - digits);
    if (groupSeparator) whole = whole.replace(/\B(?=(\d{3})+(?!\d))/g, groupSeparator);
    return (negative ? "-" : "") + whole + (digits > 0 ? decimalSeparator + fraction : "");
  }

  // Fewest decimals that keep the value, at least minDigits.
  function NeededDigits(value, minDigits) {
    var digits = Scale;
    while (digits > minDigits && value % Pow10(Scale - digits + 1) === 0n) digits--;
    return digits;
  }

  // Stored text: "1234.50" with digits decimals, or as many as needed when digits is undefined.
  function Format(value, digits) {
    return Digits(value, digits === undefined ? NeededDigits(value, 0) : digits, "", ".");
  }

  // Shown text: "1.234,50".
  function FormatGerman(value, digits) {
    return Digits(value, digits === undefined ? NeededDigits(value, 0) : digits, ".", ",");
  }

  // a x b, exact before it is rounded to digits decimals.
  function Multiply(a, b, digits) {
    return DivideRounded(a * b, Pow10(2 * Scale - digits)) * Pow10(Scale - digits);
  }

  // base x percent / 100, rounded to digits decimals.
  function Percent(base, percent, digits) {
    return DivideRounded(base * percent, Pow10(2 * Scale - digits) * 100n) * Pow10(Scale - digits);
  }

  return {Scale: Scale, One: One, Zero: 0n, WholeDigits: WholeDigits, FractionDigits: FractionDigits,
          Parse: Parse, ParseGerman: ParseGerman, Round: Round,
          Format: Format, FormatGerman: FormatGerman, Multiply: Multiply, Percent: Percent};
})();
