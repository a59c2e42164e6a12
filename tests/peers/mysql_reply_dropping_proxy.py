"""A TCP proxy in front of a MySQL server that loses one reply: the first statement whose text
holds a marker "drop-reply-<word>" reaches the server, which runs it; the proxy waits for the
server's answer and then closes the client's connection without passing it on. A statement
prepared with such a marker loses the reply of its first execution instead. Each marker loses
one reply; so does the first run of each statement named whole by --drop-reply-of (for statements
whose text a test cannot mark, such as COMMIT). Everything else passes unchanged."""
import argparse, re, socket, threading

parser = argparse.ArgumentParser()
parser.add_argument("--target-port", type=int, required=True)
parser.add_argument("--drop-reply-of", action="append", default=[])
args = parser.parse_args()
NAMED = {text.encode() for text in args.drop_reply_of}

COM_QUERY, COM_STMT_PREPARE, COM_STMT_EXECUTE = 0x03, 0x16, 0x17
MARKER = re.compile(rb"drop-reply-\w+")
used = set()
lock = threading.Lock()


def read_exactly(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise OSError("closed")
        data += chunk
    return data


def read_packet(sock):
    header = read_exactly(sock, 4)
    return header + read_exactly(sock, int.from_bytes(header[:3], "little"))


def first_use(marker):
    with lock:
        if marker in used:
            return False
        used.add(marker)
        return True


class Connection:
    def __init__(self, client):
        self.client = client
        self.server = socket.create_connection(("127.0.0.1", args.target_port))
        self.dropping = threading.Event()

    def close(self):
        for s in (self.client, self.server):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()

    def replies(self):
        """Passes the server's replies on; the one after a dropped statement ends the connection
        once the server has sent it, so the statement has run."""
        try:
            while True:
                data = self.server.recv(65536)
                if not data:
                    break
                if self.dropping.is_set():
                    break
                self.client.sendall(data)
        except OSError:
            pass
        self.close()

    def statements(self):
        armed = None  # the marker of a prepared statement whose first execution loses its reply
        try:
            while True:
                packet = read_packet(self.client)
                command = packet[4] if len(packet) > 4 else None
                found = MARKER.search(packet)
                if found and command == COM_QUERY and first_use(found.group()):
                    self.dropping.set()
                elif command == COM_QUERY and packet[5:] in NAMED and first_use(packet[5:]):
                    self.dropping.set()
                elif found and command == COM_STMT_PREPARE:
                    armed = found.group()
                elif command == COM_STMT_EXECUTE and armed and first_use(armed):
                    self.dropping.set()
                    armed = None
                self.server.sendall(packet)
        except OSError:
            pass


def serve(client):
    try:
        connection = Connection(client)
    except OSError:
        client.close()
        return
    threading.Thread(target=connection.replies, daemon=True).start()
    connection.statements()


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(16)
print("READY %d" % listener.getsockname()[1], flush=True)
while True:
    connection, _ = listener.accept()
    threading.Thread(target=serve, args=(connection,), daemon=True).start()
