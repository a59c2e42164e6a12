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

  // What a person types in a German field: "1.234,56", "1234,56", "12,5", "-3", also "12.50".
  // A dot before exactly three digits groups thousands unless the text has no comma and only one
  // dot that is not followed by three digits; null when it is no number.
  function ParseGerman(text) {
    var s = String(text === null || text === undefined ? "" : text).replace(/[\s\u00A0\u20AC]/g, "");
    if (s === "") return null;
    if (s.indexOf(",") >= 0) {
      if (!/^[+-]?\d{1,3}(\.\d{3})*(,\d*)?$|^[+-]?\d*(,\d*)?$/.test(s)) return null;
      return Parse(s.replace(/\./g, "").replace(",", "."));
    }
    if (/^[+-]?\d{1,3}(\.\d{3})+$/.test(s)) return Parse(s.replace(/\./g, ""));
    return Parse(s);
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

  return {Scale: Scale, One: One, Zero: 0n, Parse: Parse, ParseGerman: ParseGerman, Round: Round,
          Format: Format, FormatGerman: FormatGerman, Multiply: Multiply, Percent: Percent};
})();
