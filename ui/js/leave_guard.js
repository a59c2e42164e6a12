// Leaving an editor with changes asks first: a link (the sidebar, "Zur Liste", a project command)
// clicked while the page holds unsaved changes opens a German question instead of throwing the
// changes away. Saving the form itself leaves without asking.
var KvLeaveGuard = {
  changed: false,
  leaving: false,
  // A page may add a test of its own, e.g. a converted document that was never saved.
  extraChange: function() { return false; },
  HasChanges: function() { return !this.leaving && (this.changed || this.extraChange()); }
};

// form: the editor's form. Only what a person does counts as a change: typing, choosing and the
// editing buttons (class "editable"), not the values the program or the page's scripts put in.
function KvGuardLeaving(form, extraChange) {
  var $form = $(form);
  if (extraChange) KvLeaveGuard.extraChange = extraChange;
  $form.on("input change", function(event) { if (event.originalEvent && event.originalEvent.isTrusted) KvLeaveGuard.changed = true; });
  $form.on("click", "button.editable", function(event) { if (event.originalEvent && event.originalEvent.isTrusted) KvLeaveGuard.changed = true; });
  $form.on("select2:select", function() { KvLeaveGuard.changed = true; });
  $form.on("submit", function(event) {
    // Looked at once the page's own checks ran: a refused save stays on the page with its changes.
    setTimeout(function() { if (!event.isDefaultPrevented()) KvLeaveGuard.leaving = true; }, 0);
  });
  document.addEventListener("click", function(event) {
    var link = event.target.closest ? event.target.closest("a[href]") : null;
    // The page source link leaves nothing.
    if (!link || link.target === "_blank" || link.classList.contains("devtools") || !KvLeaveGuard.HasChanges()) return;
    event.preventDefault();
    event.stopPropagation();
    KvAskLeaving(function() {
      KvLeaveGuard.leaving = true;
      link.click();
    });
  }, true);
}

// The question itself, inside the page; leave() runs when the user discards the changes.
function KvAskLeaving(leave) {
  $(".leavedialog").remove();
  var dialog = $("<div class=\"leavedialog\" role=\"dialog\" aria-modal=\"true\" aria-labelledby=\"leaveTitle\">" +
    "<div class=\"box\"><h2 id=\"leaveTitle\">\u00C4nderungen nicht gespeichert</h2>" +
    "<p>Sie haben \u00C4nderungen, die noch nicht gespeichert sind. Wenn Sie die Seite jetzt verlassen, gehen sie verloren.</p>" +
    "<div class=\"toolbar\"><button type=\"button\" class=\"primary stay\">Auf der Seite bleiben</button>" +
    "<button type=\"button\" class=\"danger discard\">\u00C4nderungen verwerfen</button></div></div></div>");
  dialog.find(".stay").on("click", function() { dialog.remove(); });
  dialog.find(".discard").on("click", function() { dialog.remove(); leave(); });
  dialog.on("keydown", function(event) { if (event.key === "Escape") dialog.remove(); });
  $("body").append(dialog);
  dialog.find(".stay").trigger("focus");
}
