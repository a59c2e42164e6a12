// The start page: the widgets of widgets/widgets.json (or the user's own choice) with the
// statistics of this year.
var dashboardName = "main";
var dashboardSettings = {widgets: []};

function ShowStatistics() {
  KvPostJSON("ajaxwidgetstatistics.php", {widget: "1"}).done(function(s) {
    $("#widgets .year").text(s.ThisYear);
    $.each(["InvoiceThisYearCount", "InvoiceCount", "OfferCount", "CreditNoteCount"], function(i, name) {
      $("#widgets ." + name).text(String(s[name] === undefined ? "" : s[name]));
    });
    $.each(["InvoiceThisYearOpen", "InvoiceThisYearOpenOverDue", "InvoiceThisYearPaid"], function(i, name) {
      $("#widgets ." + name).text(KvMoneyText(String(s[name] || 0)) + " \u20AC");
    });
  });
}

// The recent project files; a click opens one in the program.
function ShowRecentProjects() {
  KvPostJSON("ajaxgetdata.php", {option: "getrecentdatabases"}).done(function(reply) {
    var list = $("#widgets .projects").empty(), entries = $.isArray(reply) ? reply[0] || {} : reply || {};
    $.each(entries, function(index, path) {
      if (!path) return;
      list.append($("<li>").append($("<a href=\"#\">").text(String(path).split(/[\\\/]/).pop()).attr("title", path)
        .on("click", function() { KvPostMessage("OpenDatabase: <" + path + ">"); return false; })));
    });
    if (!list.children().length) list.append($("<li class=\"hint\">").text("Noch keine weiteren Projekte."));
  });
}

function ShowWidgets() {
  var box = $("#widgets").empty(), choices = $("#widgetChoices").empty();
  $.each(dashboardSettings.widgets, function(i, widget) {
    var content = document.getElementById("widget-" + widget.id);
    if (!content) return;
    choices.append($("<label class=\"check\">").append(
      $("<input type=\"checkbox\">").prop("checked", widget.visible !== false).on("change", function() {
        widget.visible = this.checked;
        $.ajax({url: "dashboardsettings.php", method: "POST", contentType: "application/json",
          data: JSON.stringify({dashboard: dashboardName, settings: JSON.stringify(dashboardSettings)})});
        ShowWidgets();
      }), document.createTextNode(widget.title)));
    if (widget.visible === false) return;
    box.append($("<section class=\"widget\">").attr("id", widget.id).append(
      $("<h2>").text(widget.title), document.importNode(content.content, true)));
  });
  ShowStatistics();
  ShowRecentProjects();
}

$(function() {
  $("#customize").on("click", function() { $("#widgetChoice").prop("hidden", !$("#widgetChoice").prop("hidden")); });
  $.getJSON("dashboardsettings.php", {dashboard: dashboardName}).done(function(reply) {
    dashboardSettings = reply.result || reply;
    if (!$.isArray(dashboardSettings.widgets)) dashboardSettings = {widgets: []};
    ShowWidgets();
  });
});

// The program restores the seller's logo (a data URL of an image) into the hidden field.
function UpdateData() {
  var logo = $("[name=CompanyLogo]").val();
  if (/^data:image\/(png|jpeg|gif|svg\+xml|webp);base64,[A-Za-z0-9+\/=]+$/.test(logo)) $("#logo").attr("src", logo);
}
