# An OCSP responder on loopback for the tests: every POST body is an OCSP request, answered by
# `openssl ocsp` in responder mode from the CA's index. Arguments: index, CA certificate, CA key.
import http.server
import os
import subprocess
import sys
import tempfile

INDEX, CA_CERT, CA_KEY = sys.argv[1:4]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        request = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.TemporaryDirectory() as folder:
            request_file = os.path.join(folder, "request.der")
            response_file = os.path.join(folder, "response.der")
            with open(request_file, "wb") as out:
                out.write(request)
            made = subprocess.run(["openssl", "ocsp", "-index", INDEX, "-CA", CA_CERT, "-rsigner", CA_CERT,
                                   "-rkey", CA_KEY, "-nmin", "5", "-reqin", request_file, "-respout",
                                   response_file], capture_output=True)
            if made.returncode != 0 or not os.path.exists(response_file):
                self.send_response(500)
                self.end_headers()
                return
            with open(response_file, "rb") as response:
                body = response.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/ocsp-response")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print("READY %d" % server.server_address[1], flush=True)
server.serve_forever()
