// The page script that stands in for the browser's context menu.
#include "host/windows/context_menu_script.h"

namespace kv::host {

// Picks one of two fixed scripts, so the flag is settled when the text is built and a page cannot
// switch between them later. The longer script leaves window.KvDevToolsEnabled unset, which a page
// reads as undefined. It wraps itself in a function called at once, so its helpers stay out of the
// page's globals and share one menu variable: closeMenu clears it before a new menu is built,
// which keeps at most one open.
std::string ContextMenuScript(bool devToolsEnabled) {
    // With developer tools the browser's own menu stays; the pages learn that they may offer the
    // page source.
    if (devToolsEnabled) return "window.KvDevToolsEnabled = true;";
    // getSelection may not report text selected inside an input, so a field's own selection range
    // sets selected to 'x', a mere marker that enables cut and copy. Rows cancel mousedown to keep
    // the page's focus and selection until the click runs the command, and the closing listeners
    // skip events inside the menu, or the row would be gone before its click. The menu is measured
    // only once attached, then moved back inside the window: 180 wide at x 950 in a 1000 wide
    // window, it ends at 1130 and moves to 820.
    return R"JS((function () {
  var menu = null;
  function closeMenu() { if (menu) { menu.remove(); menu = null; } }
  function editable(el) {
    return el && (el.isContentEditable || (el.tagName === 'TEXTAREA') ||
      (el.tagName === 'INPUT' && /^(text|search|email|number|tel|url|password|date)$/i.test(el.type || 'text')));
  }
  function item(label, enabled, run) {
    var row = document.createElement('div');
    row.textContent = label;
    row.style.cssText = 'padding:4px 24px 4px 12px;white-space:nowrap;cursor:default;' + (enabled ? '' : 'color:#999;');
    if (enabled) {
      row.onmouseenter = function () { row.style.background = '#e5f1fb'; };
      row.onmouseleave = function () { row.style.background = ''; };
      row.onmousedown = function (e) { e.preventDefault(); };
      row.onclick = function () { closeMenu(); run(); };
    }
    menu.appendChild(row);
  }
  document.addEventListener('contextmenu', function (e) {
    e.preventDefault();
    closeMenu();
    var target = e.target, field = editable(target) ? target : null;
    var selected = String(window.getSelection ? window.getSelection() : '');
    if (field && typeof field.selectionStart === 'number' && field.selectionEnd > field.selectionStart) selected = 'x';
    menu = document.createElement('div');
    menu.id = 'kvContextMenu';
    menu.style.cssText = 'position:fixed;z-index:2147483647;background:#fff;border:1px solid #aaa;' +
      'box-shadow:2px 2px 6px rgba(0,0,0,.3);font:13px sans-serif;padding:3px 0;left:' + e.clientX + 'px;top:' + e.clientY + 'px';
    if (field) {
      item('Rückgängig', true, function () { field.focus(); document.execCommand('undo'); });
      item('Wiederholen', true, function () { field.focus(); document.execCommand('redo'); });
      item('Ausschneiden', !!selected, function () { field.focus(); document.execCommand('cut'); });
    }
    item('Kopieren', !!selected, function () { document.execCommand('copy'); });
    if (field) {
      item('Einfügen', !!(navigator.clipboard && navigator.clipboard.readText), function () {
        navigator.clipboard.readText().then(function (text) { field.focus(); document.execCommand('insertText', false, text); });
      });
    }
    item('Alles auswählen', true, function () {
      if (field && field.select) { field.focus(); field.select(); } else { document.execCommand('selectAll'); }
    });
    document.body.appendChild(menu);
    var r = menu.getBoundingClientRect();
    if (r.right > innerWidth) menu.style.left = Math.max(0, innerWidth - r.width) + 'px';
    if (r.bottom > innerHeight) menu.style.top = Math.max(0, innerHeight - r.height) + 'px';
  }, true);
  ['mousedown', 'scroll', 'blur', 'keydown'].forEach(function (type) {
    window.addEventListener(type, function (e) { if (!menu || (e.target && menu.contains(e.target))) return; closeMenu(); }, true);
  });
})();)JS";
}

}  // namespace kv::host
