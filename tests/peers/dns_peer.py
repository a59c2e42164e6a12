"""A DNS server for the tests: dnslib on a loopback address, answering from the zone file given."""
import argparse, time

from dnslib.server import DNSServer
from dnslib.zoneresolver import ZoneResolver

parser = argparse.ArgumentParser()
parser.add_argument("--host", default="127.0.0.1")
parser.add_argument("--port", type=int, default=0)
parser.add_argument("--zone", required=True)
args = parser.parse_args()

with open(args.zone) as f:
    resolver = ZoneResolver(f.read(), glob=False)


class QuietLogger:
    def __getattr__(self, name):
        return lambda *a, **k: None


server = DNSServer(resolver, port=args.port, address=args.host, logger=QuietLogger())
server.start_thread()
print("READY %d" % server.server.server_address[1], flush=True)
while True:
    time.sleep(3600)
