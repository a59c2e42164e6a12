// OAuth2 provider for the mail sign-in tests, on 127.0.0.1 only: oauth2-mock-server with what it
// lacks added. Prints its port, then serves until its standard input closes.
//   client_id "no-refresh": token answers without refresh_token
//   client_id "refused":    token answers 400 {error, error_description}
//   userinfo carries an email; POST /logout answers 200; GET /stats counts the calls.
'use strict';
const http = require('node:http');
const { OAuth2Server } = require('oauth2-mock-server');

async function main() {
  const server = new OAuth2Server();
  await server.issuer.keys.generate('RS256');
  const stats = { authorization_code: 0, refresh_token: 0, logout: 0, revoke: 0 };

  server.service.on('beforeResponse', (response, req) => {
    const grant = req.body.grant_type;
    if (grant in stats) stats[grant] += 1;
    if (req.body.client_id === 'no-refresh') delete response.body.refresh_token;
    if (req.body.client_id === 'refused') {
      response.statusCode = 400;
      response.body = { error: 'invalid_grant', error_description: 'Code abgelaufen' };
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
