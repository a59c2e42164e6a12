// The few jQuery and BlockUI calls the program's reply scripts and the page template use, for the
// test pages. Popups and the block state are kept in window variables the tests read.
(function () {
  function ready(fn) {
    if (document.readyState !== 'loading') setTimeout(fn, 0);
    else document.addEventListener('DOMContentLoaded', fn);
  }
  function Q(selector) {
    if (!(this instanceof Q)) return new Q(selector);
    if (typeof selector === 'function') { ready(selector); this.els = []; return; }
    if (selector === document || (selector && selector.nodeType)) this.els = [selector];
    else if (typeof selector === 'string') this.els = Array.prototype.slice.call(document.querySelectorAll(selector));
    else this.els = [];
  }
  Q.prototype.val = function (v) {
    if (v === undefined) return this.els[0] ? this.els[0].value : undefined;
    this.els.forEach(function (e) { if ('value' in e) e.value = v == null ? '' : v; });
    return this;
  };
  Q.prototype.html = function (v) {
    if (v === undefined) return this.els[0] ? this.els[0].innerHTML : '';
    this.els.forEach(function (e) { e.innerHTML = v; });
    return this;
  };
  Q.prototype.text = function (v) {
    if (v === undefined) return this.els[0] ? this.els[0].textContent : '';
    this.els.forEach(function (e) { e.textContent = v; });
    return this;
  };
  Q.prototype.ready = function (fn) { ready(fn); return this; };
  Q.prototype.trigger = function () { return this; };
  Q.prototype.append = function () { return this; };
  Q.blockUI = function (options) { window.kvBlocked = true; window.kvBlockMessage = options && options.message; };
  Q.unblockUI = function () { window.kvBlocked = false; };
  window.$ = window.jQuery = Q;
  window.kvBlocked = false;
  window.kvPopups = [];
})();
function HTMLEntityDecode(text) { var a = document.createElement('textarea'); a.innerHTML = text; return a.value; }
function ShowMessagePopup(text, kind) {
  window.kvPopups.push({ text: String(text), kind: kind });
  var box = document.createElement('div');
  box.className = 'popup ' + kind;
  box.textContent = HTMLEntityDecode(String(text));
  document.body.appendChild(box);
}
// A document output's result: the real page settles that document's earlier failures first; the
// fixture only keeps the message.
function DocumentOutputResult(documentId, text, kind) { ShowMessagePopup(text, kind); }
