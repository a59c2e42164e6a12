#pragma once

// The page's own question (before leaving unsaved changes, before a deletion, a send again, a
// reminder before the due date, a cancellation) as a test sees it. A question just shown holds the
// user's clicks and keys for a moment; a test that answers it waits until it takes them.

namespace kv::test {

// A script expression: the page shows one question, and it takes input.
inline constexpr const char* kQuestionTakesInput =
    "($('.question').length === 1 && $('.question button[aria-disabled]').length === 0)";
// A script expression: the page shows a question that does not take input yet.
inline constexpr const char* kQuestionHoldsInput =
    "($('.question').length === 1 && $('.question button[aria-disabled]').length > 0)";
// A script giving what the question shows: its heading and text, then each answer, the focused one
// in brackets ("Diesen Kunden löschen? | [Abbrechen] | Löschen").
inline constexpr const char* kQuestionShown =
    "(function(){ var q = $('.question'); if (q.length !== 1) return String(q.length) + ' questions';"
    " var parts = q.find('h2, p').map(function() { return $(this).text(); }).get();"
    " q.find('.toolbar button').each(function() {"
    "   parts.push(this === document.activeElement ? '[' + $(this).text() + ']' : $(this).text()); });"
    " return parts.join(' | '); })()";
// What kQuestionShown gives for the question before leaving unsaved changes.
inline constexpr const char* kLeaveQuestionShown =
    "\u00c4nderungen nicht gespeichert | Sie haben \u00c4nderungen, die noch nicht gespeichert sind. Wenn Sie die "
    "Seite jetzt verlassen, gehen sie verloren. | [Auf der Seite bleiben] | \u00c4nderungen verwerfen";

}  // namespace kv::test
