"""A mail server for the tests: aiosmtpd on one loopback address, with STARTTLS or implicit TLS,
password logins (PLAIN, LOGIN, CRAM-MD5) and XOAUTH2 checked against the given secrets; with
--token-issuer, XOAUTH2 accepts the access tokens that OAuth2 server signed (RS256, its /jwks keys).

Every message is stored in the spool folder as <n>.eml (the bytes as received) with <n>.json
(envelope, TLS version, login mechanism); every connection adds a line to spool/connections."""
import argparse, asyncio, base64, collections, hmac, json, os, ssl, time, urllib.request, warnings

from aiosmtpd.smtp import SMTP, AuthResult, MISSING

warnings.simplefilter("ignore")  # aiosmtpd warns about its own deprecated attributes

parser = argparse.ArgumentParser()
parser.add_argument("--host", default="127.0.0.1")
parser.add_argument("--port", type=int, default=0)
parser.add_argument("--tls", choices=["none", "starttls", "implicit"], default="none")
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--max-tls", choices=["1.1", "1.2", "1.3"], default="1.3")
parser.add_argument("--user")
parser.add_argument("--password")
parser.add_argument("--token")
parser.add_argument("--token-issuer")
parser.add_argument("--mechanisms", default="PLAIN LOGIN CRAM-MD5 XOAUTH2")
parser.add_argument("--refuse", action="append", default=[])
parser.add_argument("--spool", required=True)
args = parser.parse_args()
os.makedirs(args.spool, exist_ok=True)


def tls_context():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    if args.max_tls == "1.2":
        context.maximum_version = ssl.TLSVersion.TLSv1_2
    if args.max_tls == "1.1":  # an outdated server: TLS 1.0 and 1.1 only
        context.minimum_version = ssl.TLSVersion.TLSv1
        context.maximum_version = ssl.TLSVersion.TLSv1_1
        context.set_ciphers("DEFAULT:@SECLEVEL=0")
    return context


def tls_version(server):
    for source in (server.transport, getattr(server, "_tls_protocol", None)):
        try:
            return source.get_extra_info("ssl_object").version()
        except Exception:
            pass
    return ""


def issued_token(token):
    """True when token is a JWT that the issuer signed, names it, and has not expired."""
    from cryptography.hazmat.primitives import hashes
    from cryptography.hazmat.primitives.asymmetric import padding, rsa

    def decoded(part):
        return base64.urlsafe_b64decode(part + "=" * (-len(part) % 4))
    try:
        header, payload, signature = token.split(".")
        head, claims = json.loads(decoded(header)), json.loads(decoded(payload))
        with urllib.request.urlopen(args.token_issuer + "/jwks", timeout=10) as reply:
            keys = json.load(reply)["keys"]
        key = next(k for k in keys if k.get("kid") == head.get("kid"))
        public = rsa.RSAPublicNumbers(int.from_bytes(decoded(key["e"]), "big"),
                                      int.from_bytes(decoded(key["n"]), "big")).public_key()
        public.verify(decoded(signature), (header + "." + payload).encode(), padding.PKCS1v15(), hashes.SHA256())
        return head.get("alg") == "RS256" and claims.get("iss") == args.token_issuer and claims.get("exp", 0) > time.time()
    except Exception:
        return False


def token_accepted(blob):
    prefix, suffix = ("user=%s\x01auth=Bearer " % args.user).encode(), b"\x01\x01"
    if not (blob.startswith(prefix) and blob.endswith(suffix)):
        return False
    token = blob[len(prefix):-len(suffix)].decode(errors="replace")
    if args.token_issuer:
        return issued_token(token)
    return bool(args.token) and hmac.compare_digest(token, args.token)


class Handler:
    count = 0

    async def handle_RCPT(self, server, session, envelope, address, options):
        if address in args.refuse:
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        Handler.count += 1
        name = os.path.join(args.spool, str(Handler.count))
        with open(name + ".eml", "wb") as f:
            f.write(envelope.original_content)
        with open(name + ".json", "w") as f:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                       "tls": tls_version(server), "host": args.host,
                       "mechanism": getattr(session, "kv_mechanism", "")}, f)
        return "250 Message accepted for delivery"

    async def auth_CRAM__MD5(self, server, words):
        challenge = ("<%d.%d@kvtest>" % (os.getpid(), time.time_ns())).encode()
        answer = await server.challenge_auth(challenge)
        if answer is MISSING:
            return AuthResult(success=False, handled=True)
        user, _, digest = answer.decode().rpartition(" ")
        expected = hmac.new(args.password.encode(), challenge, "md5").hexdigest()
        ok = user == args.user and hmac.compare_digest(digest, expected)
        if ok:
            server.session.kv_mechanism = "CRAM-MD5"
        return AuthResult(success=ok, handled=False)

    async def auth_XOAUTH2(self, server, words):
        blob = base64.b64decode(words[1]) if len(words) > 1 else await server.challenge_auth("")
        if token_accepted(blob):
            server.session.kv_mechanism = "XOAUTH2"
            return AuthResult(success=True)
        # As the big providers answer: an error document, then 535 after the client's empty line.
        await server.challenge_auth(b'{"status":"401","schemes":"bearer"}')
        return AuthResult(success=False, handled=False, message="535 5.7.8 Username and Password not accepted")


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = auth_data.login == (args.user or "").encode() and auth_data.password == (args.password or "").encode()
    if ok:
        session.kv_mechanism = mechanism
    return AuthResult(success=ok, handled=False)


class CountingSMTP(SMTP):
    if args.token_issuer:
        # Signed tokens are long; the AUTH line carries one whole, as the big providers allow.
        command_size_limit = line_length_limit = 16384
        command_size_limits = collections.defaultdict(lambda: 16384)

    def connection_made(self, transport):
        with open(os.path.join(args.spool, "connections"), "a") as f:
            f.write("connection\n")
        super().connection_made(transport)


all_mechanisms = {"PLAIN", "LOGIN", "CRAM-MD5", "XOAUTH2"}
offered = set(args.mechanisms.split()) if args.user else set()
handler = Handler()


def factory():
    return CountingSMTP(handler, hostname="kvtest.local",
                        tls_context=tls_context() if args.tls == "starttls" else None,
                        require_starttls=args.tls == "starttls",
                        authenticator=authenticator, auth_require_tls=args.tls == "starttls",
                        auth_exclude_mechanism=sorted(all_mechanisms - offered))


loop = asyncio.new_event_loop()
asyncio.set_event_loop(loop)
server = loop.run_until_complete(loop.create_server(
    factory, args.host, args.port, ssl=tls_context() if args.tls == "implicit" else None))
print("READY %d" % server.sockets[0].getsockname()[1], flush=True)
loop.run_forever()
