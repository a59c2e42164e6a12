// The command bar of the sign-in window.
#include "host/windows/signin_command_bar.h"

#include "host/browser/edge_browser_wrapper.h"

#include <nlohmann/json.hpp>

namespace kv::host {

namespace {

// The function the bar calls with a command; it exists only in the bar's script world.
constexpr char kBindingName[] = "kvSignInCommand";
// Install uses this one name both to subscribe and to filter what arrives, so the two have to stay
// the same string.
constexpr char kBindingCalled[] = "Runtime.bindingCalled";

// The bar on the page: in a closed shadow root with its own style sheet (a page's content security
// rules forbid inline styles, not style sheets made by script), above the page, whose content moves
// down by the bar's height. Only input of the user counts (isTrusted): the page shares the bar's
// elements and could send them events of its own making.
constexpr char kBarScript[] = R"JS((() => {
  if (window !== window.top || globalThis.kvSignInBarView) return;
  const send = (command, argument) => {
    try { kvSignInCommand(JSON.stringify({command: command, argument: argument || ''})); } catch (e) {}
  };
  const host = document.createElement('kv-signin-bar');
  const root = host.attachShadow({mode: 'closed'});
  const sheet = new CSSStyleSheet();
  sheet.replaceSync(`
    :host { all: initial; }
    .bar { position: fixed; z-index: 2147483647; left: 0; top: 0; right: 0; height: 64px; box-sizing: border-box;
           padding: 4px 6px; background: #f0f0f0; border-bottom: 1px solid #b4b4b4; color: #000;
           font: 12px Tahoma, 'DejaVu Sans', sans-serif; display: flex; flex-direction: column; gap: 4px; }
    .row { display: flex; align-items: center; gap: 4px; height: 26px; }
    button { font: inherit; height: 24px; padding: 0 8px; }
    .status { margin-left: 8px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; color: #333; }
    .address { font: inherit; height: 22px; box-sizing: border-box; width: 100%; }`);
  root.adoptedStyleSheets = [sheet];
  const bar = document.createElement('div');
  bar.className = 'bar';
  const row = document.createElement('div');
  row.className = 'row';
  const buttons = {};
  for (const [command, text, hint, enabled] of [
      ['close', 'Schließen', 'Schließt dieses Fenster', true], ['back', 'Zurück', 'Seite zurück', false],
      ['forward', 'Vorwärts', 'Seite vorwärts', false], ['stop', 'Abbrechen', 'Abbrechen', true],
      ['refresh', 'Aktualisieren', 'Aktualisieren', false], ['print', 'Drucken', 'Drucken', true],
      ['pdf', 'Als PDF-Datei speichern...', 'Als PDF-Datei speichern...', true]]) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = text;
    button.title = hint;
    button.disabled = !enabled;
    button.dataset.command = command;
    button.addEventListener('click', e => { if (e.isTrusted && !button.disabled) send(command); });
    row.appendChild(button);
    buttons[command] = button;
  }
  const status = document.createElement('span');
  status.className = 'status';
  status.textContent = 'Webseite wird geladen.';
  row.appendChild(status);
  const address = document.createElement('input');
  address.className = 'address';
  address.spellcheck = false;
  address.value = location.href;
  address.setAttribute('list', 'history');
  const history = document.createElement('datalist');
  history.id = 'history';
  // The window says when keys wait: from the start of a navigation until the page's content comes;
  // a new page's bar starts with them waiting. The page on show holds keys from the moment the
  // browser leaves it for the next one: until that one's answer has come, the window's word does
  // not reach this page.
  let keysWait = true;
  window.addEventListener('beforeunload', () => { keysWait = true; });
  address.addEventListener('keydown', e => {
    if (!e.isTrusted) return;
    // While a page is on its way in, keys in the field do nothing.
    if (keysWait) { e.preventDefault(); return; }
    if (e.key === 'Enter' && !e.isComposing) { e.preventDefault(); send('navigate', address.value); }
  });
  // An address picked from the list goes there as Enter would.
  address.addEventListener('input', e => {
    if (e.isTrusted && e.inputType === 'insertReplacementText') send('navigate', address.value);
  });
  bar.append(row, address, history);
  root.appendChild(bar);
  // Esc that no element of the page took for itself closes the window.
  window.addEventListener('keydown', e => {
    if (e.isTrusted && e.key === 'Escape' && !e.defaultPrevented) send('close');
  });
  globalThis.kvSignInBarView = {
    root: root,
    show(state) {
      keysWait = state.keysWait;
      buttons.back.disabled = !state.back;
      buttons.forward.disabled = !state.forward;
      buttons.stop.disabled = !state.stop;
      buttons.refresh.disabled = !state.refresh;
      status.textContent = state.status;
      history.replaceChildren(...state.history.map(url => { const o = document.createElement('option'); o.value = url; return o; }));
    },
  };
  // The window's caption is the page's title with the program's name; the title the page sets
  // at any time gets it at once.
  const suffix = ' - Kalvora - Browser';
  const caption = () => {
    const title = document.title;
    if (!title.endsWith(suffix) && title !== 'Kalvora - Browser') document.title = title ? title + suffix : 'Kalvora - Browser';
  };
  new MutationObserver(caption).observe(document, {subtree: true, childList: true, characterData: true});
  const attach = () => {
    const html = document.documentElement;
    if (!html) return false;
    html.appendChild(host);
    html.style.setProperty('padding-top', '64px', 'important');
    return true;
  };
  if (!attach()) {
    const watch = new MutationObserver(() => { if (attach()) watch.disconnect(); });
    watch.observe(document, {childList: true});
  }
  send('ready');
})();)JS";

}  // namespace

// The browser is held by reference and must outlive the bar. Nothing is sent to it until Install.
// An empty onCommand is allowed: CommandReceived tests it before the call.
TSignInCommandBar::TSignInCommandBar(TEdgeBrowserWrapper& browser, TCommandEvent onCommand)
    : FBrowser(browser), FOnCommand(std::move(onCommand)) {}

TSignInCommandBar::~TSignInCommandBar() = default;

// Must run before the first navigation whose page should carry the bar, since the script is
// registered for new documents only; the window calls it ahead of its first Navigate. Without a
// browser interface it returns with nothing registered, and has to be called again to take effect.
void TSignInCommandBar::Install() {
    auto* view = FBrowser.DefaultInterface();
    if (!view) return;
    // No bar has reported yet. While this is 0, Show only stores its state and Push sends nothing;
    // the first "ready" brings the real context id.
    FBarContext = 0;
    // The binding exists only in the bar's world: the page's own scripts never see it.
    view->CallDevToolsProtocolMethod(
        "Runtime.addBinding", nlohmann::json{{"name", kBindingName}, {"executionContextName", WorldName}}.dump(),
        nullptr);
    // The world name must equal the binding's executionContextName above. In any other world
    // kvSignInCommand would be undefined, and because send() in the script swallows the exception,
    // the bar would be drawn but its commands would silently go nowhere. The script is run in
    // frames as well, which is why it starts by comparing window with window.top.
    view->CallDevToolsProtocolMethod(
        "Page.addScriptToEvaluateOnNewDocument",
        nlohmann::json{{"source", kBarScript}, {"worldName", WorldName}}.dump(), nullptr);
    // The handler is in place before the subscription below, so the first call of the binding
    // already finds it. It captures this and compares the event name, as it is handed the name
    // with each event.
    FBrowser.OnDevToolsProtocolEventReceived = [this](TObject*, const std::string& event, const std::string& params) {
        if (event == kBindingCalled) CommandReceived(params);
    };
    FBrowser.SubscribeToCDPEvent(kBindingCalled);
}

// Keeps the state as JSON text before sending it, so a bar that starts later can still be given
// it. Each call replaces the whole state; nothing is merged with the one before.
void TSignInCommandBar::Show(const TSignInBarState& state) {
    // The keys must match what show() in the script reads: without "history", for instance, its
    // map call would throw. The replace handler turns invalid UTF-8 in the status or an address
    // into U+FFFD, where the default would throw here, or later when Push dumps the text again.
    FLastState = nlohmann::json{{"keysWait", state.KeysWait}, {"back", state.Back},
                                {"forward", state.Forward}, {"stop", state.Stop},
                                {"refresh", state.Refresh}, {"status", state.Status},
                                {"history", state.History}}
                     .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    Push();
}

void TSignInCommandBar::Push() {
    auto* view = FBrowser.DefaultInterface();
    // An empty FLastState means Show has not been called yet. With no context the state is not
    // lost: CommandReceived pushes it once the bar says "ready".
    if (!view || FBarContext == 0 || FLastState.empty()) return;
    // The JSON text is pasted in as a JavaScript object literal, giving for example
    // kvSignInBarView.show({"back":true,...}). The contextId is needed because kvSignInBarView is
    // a global of the bar's world, and an evaluation in the page's own world would not find it.
    view->CallDevToolsProtocolMethod(
        "Runtime.evaluate",
        nlohmann::json{{"expression", "kvSignInBarView.show(" + FLastState + ")"}, {"contextId", FBarContext}}.dump(),
        nullptr);
}

// Unpacks two layers of JSON: the event's parameters, then the payload string that send() built. A
// click on "Zurück" arrives with the payload {"command":"back","argument":""} and ends as
// FOnCommand("back", "").
void TSignInCommandBar::CommandReceived(const std::string& parametersAsJson) {
    // With exceptions off, text that is not JSON yields a discarded value, which is no object and
    // so is dropped by the next check.
    const auto params = nlohmann::json::parse(parametersAsJson, nullptr, false);
    if (!params.is_object() || params.value("name", std::string()) != kBindingName) return;
    // A missing payload becomes an empty string, which does not parse either, so the event is
    // ignored.
    const auto payload = nlohmann::json::parse(params.value("payload", std::string()), nullptr, false);
    if (!payload.is_object()) return;
    const std::string command = payload.value("command", std::string());
    // The context id has to be stored before Push, which sends to it. Each new document has its
    // own context, so the id is taken anew from every "ready"; if it is absent, 0 makes Push do
    // nothing.
    if (command == "ready") {
        // A new page's bar: it shows what the window knows so far.
        FBarContext = params.value("executionContextId", 0);
        Push();
    }
    // "ready" is passed on too: the window answers it by asking the browser for its history and
    // calling Show, which replaces the possibly older state just pushed.
    if (FOnCommand) FOnCommand(command, payload.value("argument", std::string()));
}

}  // namespace kv::host
