// Countries for addresses, stored as ISO 3166 alpha-2 codes as the e-invoice needs them.
var KvCountries = [["DE", "Deutschland"], ["AT", "\u00D6sterreich"], ["CH", "Schweiz"], ["BE", "Belgien"],
  ["BG", "Bulgarien"], ["DK", "D\u00E4nemark"], ["EE", "Estland"], ["FI", "Finnland"], ["FR", "Frankreich"],
  ["GR", "Griechenland"], ["IE", "Irland"], ["IT", "Italien"], ["HR", "Kroatien"], ["LV", "Lettland"],
  ["LI", "Liechtenstein"], ["LT", "Litauen"], ["LU", "Luxemburg"], ["MT", "Malta"], ["NL", "Niederlande"],
  ["NO", "Norwegen"], ["PL", "Polen"], ["PT", "Portugal"], ["RO", "Rum\u00E4nien"], ["SE", "Schweden"],
  ["SK", "Slowakei"], ["SI", "Slowenien"], ["ES", "Spanien"], ["CZ", "Tschechien"], ["HU", "Ungarn"],
  ["CY", "Zypern"], ["GB", "Vereinigtes K\u00F6nigreich"], ["US", "Vereinigte Staaten"]];

// The country select for a hidden field; an empty field means Germany.
function KvCountrySelect(select, hidden) {
  var box = $(select), field = $(hidden);
  $.each(KvCountries, function(i, c) { box.append($("<option>").val(c[0]).text(c[1])); });
  function Sync() {
    var value = HTMLEntityDecode(field.val()) || "DE";
    if (!box.find("option").filter(function() { return this.value === value; }).length)
      box.append($("<option>").val(value).text(value));
    box.val(value);
    field.val(value);
  }
  box.on("change", function() { field.val(box.val()); }).data("kvSync", Sync);
  Sync();
}
