// The pages' questions, and what keeps a question or menu from being answered by input that was
// meant for what stood there before it.

// How long a question (or menu) just shown stays deaf. A click or key given before it could not
// have been meant for it: the second click of a double click, a Return pressed twice.
var KvQuestionDelay = 500;

// root: a question or menu just put on the page. Clicks and keys on it count only once it has been
// on the screen for KvQuestionDelay, reckoned from its first frame and from the moment each input
// was given (not when the page got round to it); a button pressed early does not click when
// released later. Meanwhile its buttons carry aria-disabled, which goes once it takes input.
// letThrough(event) may name keys that count at once.
function KvHoldInputWhileNew(root, letThrough) {
  var $root = $(root), element = $root[0], shownAt = null, pressedEarly = false;
  $root.find("button").attr("aria-disabled", "true");
  function Early(event) { return shownAt === null || event.timeStamp < shownAt + KvQuestionDelay; }
  function Hold(event) {
    event.preventDefault();
    event.stopImmediatePropagation();
  }
  $.each(["keydown", "keypress", "keyup"], function(i, type) {
    element.addEventListener(type, function(event) {
      if (type === "keydown") pressedEarly = false;
      if (Early(event) && !(letThrough && letThrough(event))) Hold(event);
    }, true);
  });
  element.addEventListener("mousedown", function(event) {
    pressedEarly = Early(event);
    if (pressedEarly) Hold(event);
  }, true);
  $.each(["mouseup", "click", "dblclick", "auxclick", "contextmenu"], function(i, type) {
    element.addEventListener(type, function(event) {
      var hold = pressedEarly || Early(event);
      // A click ends the press; a key's click later on is judged by itself.
      if (type === "click") pressedEarly = false;
      if (hold) Hold(event);
    }, true);
  });
  requestAnimationFrame(function() {
    shownAt = performance.now();
    setTimeout(function() { $root.find("button").removeAttr("aria-disabled"); }, KvQuestionDelay);
  });
}

// Asks the user inside the page, over everything else, in the look of every question of the
// program. question: {title (optional), text, answers: [{label, className, run}], focus: the index
// of the answer that has the focus (the harmless one where a wrong answer costs something),
// className: an extra class of the question}. Escape gives the focused answer's way out: the
// question just closes. Returns the question's element.
function KvAsk(question) {
  $(".question").remove();
  var dialog = $("<div class=\"question\" role=\"alertdialog\" aria-modal=\"true\"></div>").addClass(question.className || "");
  var box = $("<div class=\"box\"></div>").appendTo(dialog);
  if (question.title) {
    $("<h2 id=\"questionTitle\"></h2>").text(question.title).appendTo(box);
    dialog.attr("aria-labelledby", "questionTitle");
  }
  $("<p id=\"questionText\"></p>").text(question.text).appendTo(box);
  dialog.attr("aria-describedby", "questionText");
  var toolbar = $("<div class=\"toolbar\"></div>").appendTo(box);
  $.each(question.answers, function(i, answer) {
    $("<button type=\"button\"></button>").addClass(answer.className || "").text(answer.label)
      .on("click", function() {
        dialog.remove();
        if (answer.run) answer.run();
      })
      .appendTo(toolbar);
  });
  dialog.on("keydown", function(event) {
    if (event.key === "Escape") { event.preventDefault(); dialog.remove(); }
  });
  $("body").append(dialog);
  KvHoldInputWhileNew(dialog);
  dialog.find(".toolbar button").eq(question.focus || 0).trigger("focus");
  return dialog;
}

// A question in place of the browser's OK/Cancel box: ok() runs for the answer that goes ahead
// (label: what it does); "Abbrechen" has the focus and does nothing.
function KvConfirm(text, label, ok, className) {
  return KvAsk({text: text, focus: 0, answers: [
    {label: "Abbrechen", className: "primary cancel"},
    {label: label, className: "proceed " + (className || ""), run: ok}
  ]});
}
