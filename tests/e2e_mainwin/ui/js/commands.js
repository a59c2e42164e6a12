// Posts the commands a test writes into command.txt of the UI folder, each once, as a page of the
// program would post them: the road a user's click takes.
(function () {
  var last = '';
  setInterval(function () {
    fetch('command.txt?' + Date.now()).then(function (r) { return r.ok ? r.text() : ''; }).then(function (text) {
      text = text.replace(/\r?\n$/, '');
      if (text && text !== last) { last = text; window.chrome.webview.postMessage(text.replace(/^\d+ /, '')); }
    }).catch(function () {});
  }, 250);
})();
