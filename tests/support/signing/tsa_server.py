# An RFC 3161 time-stamp server on loopback for the tests: every POST body is a time-stamp query,
# answered by `openssl ts -reply` with the configuration given as the first argument.
import sys

from openssl_responder import serve

CONFIG = sys.argv[1]

serve("application/timestamp-reply",
      lambda query, reply: ["openssl", "ts", "-reply", "-config", CONFIG, "-queryfile", query, "-out", reply])
