# The loopback HTTP server of the tests' signing peers: every POST body is written to a file, an
# openssl command makes the answer file from it, and that file is the reply (500 when openssl fails).
import http.server
import os
import subprocess
import tempfile


def serve(content_type, command):
    """Serves until killed; command(request_file, response_file) is the openssl command line."""

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            request = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            with tempfile.TemporaryDirectory() as folder:
                request_file = os.path.join(folder, "request.der")
                response_file = os.path.join(folder, "response.der")
                with open(request_file, "wb") as out:
                    out.write(request)
                made = subprocess.run(command(request_file, response_file), capture_output=True)
                if made.returncode != 0 or not os.path.exists(response_file):
                    self.send_response(500)
                    self.end_headers()
                    return
                with open(response_file, "rb") as response:
                    body = response.read()
            self.send_response(200)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    print("READY %d" % server.server_address[1], flush=True)
    server.serve_forever()
