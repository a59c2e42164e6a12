// The main page's question before a command that leaves it, as the program's pages ask it: with a
// note typed and not saved, the command waits for the user's answer; without one it is posted at once.
function KvRunAsked(command) {
  var note = document.getElementById('note');
  if (!note.value) { window.chrome.webview.postMessage(command); return; }
  var question = document.createElement('div');
  question.id = 'question';
  question.innerHTML = '<p>\u00c4nderungen nicht gespeichert</p>' +
    '<button id="stay">Auf der Seite bleiben</button><button id="discard">Verwerfen</button>';
  document.body.appendChild(question);
  document.getElementById('stay').onclick = function () { question.remove(); };
  document.getElementById('discard').onclick = function () {
    question.remove();
    note.value = '';
    window.chrome.webview.postMessage(command);
  };
}
