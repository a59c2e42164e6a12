// Hands a file that the readable e-invoice view links to (name and Base64 content in the address) to
// the program, which asks where to save it, and returns to the view.
(function() {
  var query = new URLSearchParams(location.search), filename = query.get("filename"), data = query.get("data");
  var status = document.getElementById("status");
  if (!filename || !data || !(window.chrome && window.chrome.webview)) {
    status.textContent = "Der Anhang kann hier nicht gespeichert werden.";
    return;
  }
  window.chrome.webview.postMessage("embeddedDocument_download: " + JSON.stringify({filename: filename, data: data}));
  status.textContent = "Der Anhang \u201E" + filename + "\u201C wurde zum Speichern \u00FCbergeben.";
  if (history.length > 1) history.back();
})();
