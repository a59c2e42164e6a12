// OAuth2 provider for the mail sign-in tests, on 127.0.0.1 only: oauth2-mock-server with what it
// lacks added. Prints its port, then serves until its standard input closes.
//   client_id "no-refresh": token answers without refresh_token
//   client_id "refused":    token answers 400 {error, error_description}
//   client_id "no-access":  token answers without access_token, with the refresh and id token of
//                           SECRET_TOKENS
//   client_id "refused-with-tokens": token answers 400 {error, error_description} that carry the
//                           access and id token of SECRET_TOKENS and the refresh token the request
//                           sent (that of SECRET_TOKENS when it sent none)
//   POST /token-text is a token endpoint whose answers are no JSON: the tokens of SECRET_TOKENS,
//                           form-encoded
//   client_id "wrong-state", "no-state", "denied": the authorization redirect carries another
//                           state, none, or the error of a refused consent instead of a code
//   userinfo carries an email; POST /logout answers 200; GET /stats counts the calls.
//   GET /login?<authorization query> is a sign-in page that goes on to /authorize with the same
//   query; with "probe=<origin>" it first tries to reach that origin (image, fetch, frame, new
//   window), with "stay=1" it stays. It has a "remember me" box (id remember_me) and counts in
//   the stats as "remember_me_hidden" once the box has been hidden.
//   POST /report/printed counts as "printed" (pages of tests report their printing with it).
//   GET /slow is a page that keeps loading: its end comes after two minutes, or never when the
//   browser stops it first. GET /held is such a page whose end comes with the next GET /release;
//   it counts in the stats as "held". GET /waiting is answered not at all, head and body, until the
//   next GET /release; it counts as "waiting".
'use strict';
const http = require('node:http');
const { OAuth2Server } = require('oauth2-mock-server');

const LOGIN_PAGE = `<!doctype html>
<html><head><meta charset="utf-8"><title>Anmeldung</title></head>
<body><h1>Anmeldung beim Testanbieter</h1>
<label><input type="checkbox" id="remember_me"> Angemeldet bleiben</label>
<script>
const query = new URLSearchParams(location.search);
const probe = query.get('probe');
const stay = query.get('stay');
query.delete('probe');
query.delete('stay');
const tries = [];
if (probe) {
  tries.push(new Promise((done) => { const image = new Image(); image.onload = image.onerror = done; image.src = probe + '/image'; }));
  tries.push(fetch(probe + '/fetch', { mode: 'no-cors' }).catch(() => {}));
  tries.push(new Promise((done) => {
    const frame = document.createElement('iframe');
    frame.onload = done;
    frame.src = probe + '/frame';
    document.body.appendChild(frame);
    setTimeout(done, 3000);
  }));
  window.open(probe + '/window');
}
let reported = false;
setInterval(() => {
  if (reported || document.getElementById('remember_me').style.display !== 'none') return;
  reported = true;
  fetch('/report/remember_me_hidden', { method: 'POST' });
}, 100);
Promise.all(tries).then(() => {
  document.title = 'Versuche beendet';
  if (!stay) location.href = '/authorize?' + query;
});
</script></body></html>`;

// Tokens whose values the tests look for in whatever the program shows or keeps.
const SECRET_TOKENS = { access_token: 'geheimes-access-token', refresh_token: 'geheimes-refresh-token',
                        id_token: 'geheimes-id-token' };

async function main() {
  const server = new OAuth2Server();
  await server.issuer.keys.generate('RS256');
  const stats = { authorization_code: 0, refresh_token: 0, logout: 0, revoke: 0, remember_me_hidden: 0, printed: 0, held: 0, waiting: 0 };
  // How each answer held until the next GET /release ends.
  const heldAnswers = [];

  server.service.on('beforeResponse', (response, req) => {
    const grant = req.body.grant_type;
    if (grant in stats) stats[grant] += 1;
    if (req.body.client_id === 'no-refresh') delete response.body.refresh_token;
    if (req.body.client_id === 'refused') {
      response.statusCode = 400;
      response.body = { error: 'invalid_grant', error_description: 'Code abgelaufen' };
    }
    if (req.body.client_id === 'no-access') {
      delete response.body.access_token;
      response.body.refresh_token = SECRET_TOKENS.refresh_token;
      response.body.id_token = SECRET_TOKENS.id_token;
    }
    if (req.body.client_id === 'refused-with-tokens') {
      response.statusCode = 400;
      response.body = { error: 'invalid_grant', error_description: 'Code abgelaufen', ...SECRET_TOKENS };
      if (req.body.refresh_token) response.body.refresh_token = req.body.refresh_token;
    }
  });
  server.service.on('beforeAuthorizeRedirect', (redirect, req) => {
    const params = redirect.url.searchParams;
    if (req.query.client_id === 'wrong-state') params.set('state', 'falsch');
    if (req.query.client_id === 'no-state') params.delete('state');
    if (req.query.client_id === 'denied') {
      params.delete('code');
      params.set('error', 'access_denied');
      params.set('error_description', 'Zugriff verweigert');
    }
  });
  server.service.on('beforeUserinfo', (response) => { response.body = { sub: 'anna', email: 'anna@example.org' }; });
  server.service.on('beforeRevoke', () => { stats.revoke += 1; });

  const handler = server.service.requestHandler;
  const front = http.createServer((req, res) => {
    if (req.method === 'POST' && req.url === '/logout') {
      req.resume();
      req.on('end', () => { stats.logout += 1; res.writeHead(200).end('{}'); });
      return;
    }
    const report = req.url.startsWith('/report/') ? req.url.slice('/report/'.length) : '';
    if (req.method === 'POST' && (report === 'remember_me_hidden' || report === 'printed')) {
      req.resume();
      req.on('end', () => { stats[report] += 1; res.writeHead(200).end('{}'); });
      return;
    }
    if (req.method === 'POST' && req.url === '/token-text') {
      let body = '';
      req.on('data', (chunk) => { body += chunk; });
      req.on('end', () => {
        const grant = new URLSearchParams(body).get('grant_type');
        if (grant in stats) stats[grant] += 1;
        res.writeHead(200, { 'Content-Type': 'application/x-www-form-urlencoded' })
          .end(new URLSearchParams({ ...SECRET_TOKENS, token_type: 'bearer', expires_in: '3600' }).toString());
      });
      return;
    }
    if (req.method === 'GET' && req.url.startsWith('/login')) {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(LOGIN_PAGE);
      return;
    }
    if (req.method === 'GET' && req.url.startsWith('/slow')) {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      res.write('<!doctype html><html><head><meta charset="utf-8"><title>Langsam</title></head><body><p>L\u00e4dt');
      const timer = setTimeout(() => res.end('</p></body></html>'), 120000);
      req.on('close', () => clearTimeout(timer));
      return;
    }
    if (req.method === 'GET' && req.url.startsWith('/held')) {
      stats.held += 1;
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      res.write('<!doctype html><html><head><meta charset="utf-8"><title>Gehalten</title></head><body><p>L\u00e4dt');
      heldAnswers.push(() => res.end('</p></body></html>'));
      return;
    }
    if (req.method === 'GET' && req.url.startsWith('/waiting')) {
      stats.waiting += 1;
      heldAnswers.push(() => res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(
        '<!doctype html><html><head><meta charset="utf-8"><title>Gewartet</title></head><body><p>Da</p></body></html>'));
      return;
    }
    if (req.method === 'GET' && req.url === '/release') {
      for (const end of heldAnswers.splice(0)) end();
      res.writeHead(200).end('{}');
      return;
    }
    if (req.method === 'GET' && req.url === '/stats') {
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(stats));
      return;
    }
    handler(req, res);
  });
  front.listen(0, '127.0.0.1', () => {
    const port = front.address().port;
    server.issuer.url = `http://127.0.0.1:${port}`;
    process.stdout.write(`${port}\n`);
  });
  process.stdin.on('end', () => process.exit(0));
  process.stdin.resume();
}

main().catch((error) => { console.error(error); process.exit(1); });
