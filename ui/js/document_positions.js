// The structured columns of a document (positions, allowances and charges, shipping, VAT
// breakdown) and the one money rule of the editor, the document template and the e-invoice:
//   line net = quantity x price, rounded to cents;
//   a VAT group is a category, rate and exemption reason; its base is its line sum plus its
//   charges minus its allowances, and its VAT is computed once on that base, rounded to cents;
//   net total = lines - allowances + charges; grand total = net total + the groups' VAT.
// Columns hold Base64 of UTF-8 JSON; amounts are decimal texts with a dot (needs decimal.js).

function KvBase64Encode(text) {
  var bytes = new TextEncoder().encode(text), binary = "";
  for (var i = 0; i < bytes.length; i++) binary += String.fromCharCode(bytes[i]);
  return btoa(binary);
}

function KvBase64Decode(data) {
  var binary = atob(String(data).replace(/\s/g, "")), bytes = new Uint8Array(binary.length);
  for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new TextDecoder().decode(bytes);
}

// The JSON of a Base64 column; fallback when the column is empty or unreadable.
function KvBase64DecodeJSON(data, fallback) {
  if (!data) return fallback;
  try { return JSON.parse(KvBase64Decode(data)); } catch (e) { return fallback; }
}

function KvAmount(text) {
  var value = KvDecimal.Parse(text);
  return value === null ? 0n : value;
}

// A new position from a product as the product search answers it; the stored texts stay encoded.
function KvPositionFromProduct(product, quantity) {
  return {ProductsID: product.id, ProductId: product.ProductId || "", ProductName: product.ProductName || product.text || "",
    ProductDescription: product.ProductDescription || "", Quantity: String(quantity),
    UnitCode: product.ProductUnitCode || "H87",
    Price: KvDecimal.Format(KvAmount(product.ProductPrice), KvPriceDigits(KvAmount(product.ProductPrice))),
    TaxName: product.TaxName || product.ProductTaxes_Name || "", TaxCategory: product.TaxCategory || "S",
    TaxRate: KvDecimal.Format(KvAmount(product.TaxRate)), TaxExemptionReason: product.TaxExemptionReason || ""};
}

function KvIsCharge(entry) {
  return entry.ChargeIndicator === true || entry.ChargeIndicator === "true";
}

// The amount of an allowance or charge: its own, else base x percentage.
function KvAllowanceChargeAmount(entry) {
  if (entry.Amount !== undefined && entry.Amount !== "" && KvDecimal.Parse(entry.Amount) !== null)
    return KvDecimal.Round(KvAmount(entry.Amount), 2);
  if (entry.BaseAmount && entry.Percentage)
    return KvDecimal.Percent(KvAmount(entry.BaseAmount), KvAmount(entry.Percentage), 2);
  return 0n;
}

// Applies the money rule: writes each position's NetAmount and returns the VAT breakdown and
// the totals as decimal texts. shipping entries are charges.
function KvDocumentTotals(positions, allowanceCharges, shipping) {
  var groups = {}, order = [];
  function Group(entry) {
    var category = entry.TaxCategory || "S", rate = KvDecimal.Format(KvAmount(entry.TaxRate));
    var key = category + "|" + rate + "|" + (entry.TaxExemptionReasonCode || "") + "|" + (entry.TaxExemptionReason || "");
    if (!groups[key]) {
      groups[key] = {TaxName: entry.TaxName || "", TaxCategory: category, TaxRate: rate,
        TaxExemptionReason: entry.TaxExemptionReason || "", TaxExemptionReasonCode: entry.TaxExemptionReasonCode || "",
        base: 0n};
      order.push(key);
    }
    return groups[key];
  }
  var lineSum = 0n, allowances = 0n, charges = 0n;
  (positions || []).forEach(function(p) {
    var net = KvDecimal.Multiply(KvAmount(p.Quantity), KvAmount(p.Price), 2);
    p.NetAmount = KvDecimal.Format(net, 2);
    lineSum += net;
    Group(p).base += net;
  });
  (allowanceCharges || []).forEach(function(entry) {
    var amount = KvAllowanceChargeAmount(entry);
    if (KvIsCharge(entry)) { charges += amount; Group(entry).base += amount; }
    else { allowances += amount; Group(entry).base -= amount; }
  });
  (shipping || []).forEach(function(entry) {
    var amount = KvAllowanceChargeAmount(entry);
    charges += amount;
    Group(entry).base += amount;
  });
  var taxTotal = 0n;
  var taxStack = order.map(function(key) {
    var g = groups[key], tax = KvDecimal.Percent(g.base, KvAmount(g.TaxRate), 2);
    taxTotal += tax;
    return {TaxName: g.TaxName, TaxCategory: g.TaxCategory, TaxRate: g.TaxRate,
      TaxExemptionReason: g.TaxExemptionReason, TaxExemptionReasonCode: g.TaxExemptionReasonCode,
      NetAmount: KvDecimal.Format(g.base, 2), TaxAmount: KvDecimal.Format(tax, 2)};
  });
  var net = lineSum - allowances + charges;
  return {taxStack: taxStack, lineSum: KvDecimal.Format(lineSum, 2), allowances: KvDecimal.Format(allowances, 2),
    charges: KvDecimal.Format(charges, 2), net: KvDecimal.Format(net, 2), tax: KvDecimal.Format(taxTotal, 2),
    total: KvDecimal.Format(net + taxTotal, 2)};
}

// "1.234,50" (or "1.234,50 EUR" with a currency) from a stored decimal text.
function KvMoneyText(text, currency) {
  return KvDecimal.FormatGerman(KvDecimal.Round(KvAmount(text), 2), 2) + (currency ? " " + currency : "");
}

// The decimals a unit price shows: all it has, at least two. A price of 0.3333 stays 0,3333, so
// 7 x 0,3333 = 2,33 can be checked on the page and on paper.
function KvPriceDigits(value) {
  return Math.max(2, (KvDecimal.Format(value).split(".")[1] || "").length);
}

// A unit price as a German number with its own decimals ("0,3333", "12,50").
function KvPriceText(text, currency) {
  var value = KvAmount(text);
  return KvDecimal.FormatGerman(value, KvPriceDigits(value)) + (currency ? " " + currency : "");
}

// A quantity or rate as a German number with only the decimals it needs.
function KvNumberText(text) {
  return KvDecimal.FormatGerman(KvAmount(text));
}

// "2025-03-07" as "07.03.2025"; other texts as they are.
function KvDateText(isoDate) {
  var m = /^(\d{4})-(\d{2})-(\d{2})/.exec(isoDate || "");
  return m ? m[3] + "." + m[2] + "." + m[1] : (isoDate || "");
}

// The time a reminder gives to pay, from its level's days: "innerhalb von 14 Tagen", "innerhalb
// eines Tages", "umgehend" for none; empty when the level names no days.
function KvPaymentDeadlineText(days) {
  if (!/^\s*\d+\s*$/.test(days || "")) return "";
  var count = parseInt(days, 10);
  return count === 0 ? "umgehend" : count === 1 ? "innerhalb eines Tages" : "innerhalb von " + count + " Tagen";
}
