// Leaving an editor with changes asks first: a link (the sidebar, "Zur Liste", a project command)
// clicked while the page holds unsaved changes opens a German question instead of throwing the
// changes away. Saving the form itself leaves without asking.
var KvLeaveGuard = {
  changed: false,
  leaving: false,
  // A submitted form is on its way out, unless the page's own checks stop it.
  submitting: false,
  // A page may add a test of its own, e.g. a converted document that was never saved.
  extraChange: function() { return false; },
  HasChanges: function() { return !this.leaving && (this.changed || this.extraChange()); }
};

// form: the editor's form. Only what a person does counts as a change: typing, choosing and the
// editing buttons (class "editable"), not the values the program or the page's scripts put in.
function KvGuardLeaving(form, extraChange) {
  var $form = $(form);
  $form.on("input change", function(event) { if (event.originalEvent && event.originalEvent.isTrusted) KvLeaveGuard.changed = true; });
  $form.on("click", "button.editable", function(event) { if (event.originalEvent && event.originalEvent.isTrusted) KvLeaveGuard.changed = true; });
  $form.on("select2:select", function() { KvLeaveGuard.changed = true; });
  $form.on("submit", function(event) {
    KvLeaveGuard.submitting = true;
    // Looked at once the page's own checks ran: a refused save stays on the page with its changes.
    setTimeout(function() {
      KvLeaveGuard.submitting = false;
      if (!event.isDefaultPrevented()) KvLeaveGuard.leaving = true;
    }, 0);
  });
  KvAskBeforeLeaving(extraChange);
}

// Every way out of the page asks first while KvLeaveGuard.HasChanges(); extraChange() (optional)
// tells changes the page keeps track of itself. A page without an editor's form calls this alone.
function KvAskBeforeLeaving(extraChange) {
  if (extraChange) KvLeaveGuard.extraChange = extraChange;
  // Closing the program window (its button, Alt+F4, the window manager) is held up here; the
  // program then keeps the window and asks the page's own question (KvAskClosing). Only the
  // program window's pages are marked so (window.kvAskBeforeClosing).
  window.addEventListener("beforeunload", function(event) {
    if (!window.kvAskBeforeClosing || KvLeaveGuard.submitting || !KvLeaveGuard.HasChanges()) return;
    event.preventDefault();
    event.returnValue = "";
  });
  // Reloading or going back and forth (keys, the mouse's side buttons) leaves the page as well: the
  // same question first, and the step itself once the changes are discarded.
  function AskBeforeStep(event, step) {
    if (!KvLeaveGuard.HasChanges()) return;
    event.preventDefault();
    event.stopPropagation();
    KvAskLeaving(function() {
      KvLeaveGuard.leaving = true;
      step();
    });
  }
  document.addEventListener("keydown", function(event) {
    var key = event.key, control = event.ctrlKey || event.metaKey;
    if (key === "F5" || (control && (key === "r" || key === "R")))
      AskBeforeStep(event, function() { location.reload(); });
    else if ((event.altKey && key === "ArrowLeft") || key === "BrowserBack")
      AskBeforeStep(event, function() { history.back(); });
    else if ((event.altKey && key === "ArrowRight") || key === "BrowserForward")
      AskBeforeStep(event, function() { history.forward(); });
  }, true);
  window.addEventListener("mouseup", function(event) {
    if (event.button === 3) AskBeforeStep(event, function() { history.back(); });
    else if (event.button === 4) AskBeforeStep(event, function() { history.forward(); });
  }, true);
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
  KvAsk({title: "\u00C4nderungen nicht gespeichert", className: "leavedialog", focus: 0,
    text: "Sie haben \u00C4nderungen, die noch nicht gespeichert sind. Wenn Sie die Seite jetzt verlassen, gehen sie verloren.",
    answers: [{label: "Auf der Seite bleiben", className: "primary stay"},
      {label: "\u00C4nderungen verwerfen", className: "danger discard", run: leave}]});
}

// A command that leaves the page (ending the program, another project) and reaches the page from
// outside it: from a pop-up, a second start, a close request. The page asks first when it holds
// unsaved changes; the command is posted once they are discarded, or at once without changes.
function KvRunAsked(command) {
  if (!KvLeaveGuard.HasChanges()) {
    window.chrome.webview.postMessage(command);
    return;
  }
  KvAskLeaving(function() {
    KvLeaveGuard.leaving = true;
    window.chrome.webview.postMessage(command);
  });
}

// The window was asked to close while the page holds unsaved changes: discarding them closes the
// window (the program window ends the program, a pop-up just closes), staying keeps the page.
function KvAskClosing() {
  KvRunAsked(window.kvClosingCommand || "Quit");
}
