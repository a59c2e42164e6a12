# An OCSP responder on loopback for the tests: every POST body is an OCSP request, answered by
# `openssl ocsp` in responder mode from the CA's index. Arguments: index, CA certificate, CA key.
import sys

from openssl_responder import serve

INDEX, CA_CERT, CA_KEY = sys.argv[1:4]

serve("application/ocsp-response",
      lambda request, response: ["openssl", "ocsp", "-index", INDEX, "-CA", CA_CERT, "-rsigner", CA_CERT,
                                 "-rkey", CA_KEY, "-nmin", "5", "-reqin", request, "-respout", response])
