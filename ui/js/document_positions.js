// Positions and totals of a document, shared by the editor and the document template.
// Amounts are kept as texts with two decimals; tax is computed per tax rate and category from the
// rounded net sum of that group, as an e-invoice requires.
function KvRound2(value) {
  return (Math.round((value + (value >= 0 ? 1e-9 : -1e-9)) * 100) / 100);
}
function KvBase64Encode(text) {
  return btoa(unescape(encodeURIComponent(text)));
}
function KvBase64DecodeJSON(data, fallback) {
  if (!data) return fallback;
  try { return JSON.parse(decodeURIComponent(escape(atob(data)))); } catch (e) { return fallback; }
}
function KvPositionFromProduct(product, quantity) {
  var p = {ProductsID: product.id, ProductId: product.ProductId, ProductName: product.text,
    Quantity: String(quantity), UnitCode: product.ProductUnitCode, Price: product.ProductPrice,
    TaxName: product.TaxName || product.ProductTaxes_Name, TaxCategory: product.TaxCategory || "S",
    TaxRate: product.TaxRate || "0"};
  return p;
}
function KvDocumentTotals(positions) {
  var groups = {}, order = [], net = 0, tax = 0;
  for (var i = 0; i < positions.length; i++) {
    var p = positions[i];
    p.NetAmount = KvRound2(parseFloat(p.Quantity) * parseFloat(p.Price)).toFixed(2);
    var key = p.TaxCategory + "/" + p.TaxRate;
    if (!groups[key]) { groups[key] = {TaxName: p.TaxName, TaxCategory: p.TaxCategory, TaxRate: p.TaxRate, NetAmount: 0}; order.push(key); }
    groups[key].NetAmount = KvRound2(groups[key].NetAmount + parseFloat(p.NetAmount));
  }
  var stack = [];
  for (var k = 0; k < order.length; k++) {
    var g = groups[order[k]];
    var groupTax = KvRound2(g.NetAmount * parseFloat(g.TaxRate) / 100);
    net = KvRound2(net + g.NetAmount); tax = KvRound2(tax + groupTax);
    stack.push({TaxName: g.TaxName, TaxCategory: g.TaxCategory, TaxRate: g.TaxRate,
      NetAmount: g.NetAmount.toFixed(2), TaxAmount: groupTax.toFixed(2)});
  }
  return {taxStack: stack, net: net.toFixed(2), tax: tax.toFixed(2), total: KvRound2(net + tax).toFixed(2)};
}
