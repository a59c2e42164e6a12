"""An SMTP peer that follows a script, for replies a real server does not give.

Script lines: "S: text" sends text + CRLF, "C:" reads one line from the client, "D:" reads lines
up to the closing "." line, "T:" switches to TLS (STARTTLS) with the given certificate. For
servers that misbehave: "F: n" sends n bytes without a line break, "M: n text" sends n
continuation lines "text" and a last one, "W: s text" sends text + CRLF one byte every s seconds,
"P: s" pauses s seconds. A line "---"
starts the script of the next connection; the last script serves every further connection.
Every client line is appended to the transcript file as it arrives."""
import argparse, socket, ssl, time

parser = argparse.ArgumentParser()
parser.add_argument("--script", required=True)
parser.add_argument("--transcript", required=True)
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--implicit-tls", action="store_true")
args = parser.parse_args()
context = None
if args.cert:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)

with open(args.script) as f:
    scripts = [[line.rstrip("\n") for line in part.strip("\n").split("\n")]
               for part in f.read().split("---\n")]

listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(5)
print("READY %d" % listener.getsockname()[1], flush=True)

number = 0
while True:
    connection, _ = listener.accept()
    if args.implicit_tls:
        try:
            connection = context.wrap_socket(connection, server_side=True)
        except OSError:
            connection.close()
            continue
    script = scripts[min(number, len(scripts) - 1)]
    number += 1
    reader = connection.makefile("rb")
    try:
        for step in script:
            if step.startswith("S: "):
                connection.sendall(step[3:].encode() + b"\r\n")
            elif step.startswith("F: "):
                left = int(step[3:])
                block = b"x" * 65536
                while left > 0:
                    connection.sendall(block[:left])
                    left -= len(block)
            elif step.startswith("M: "):
                count, text = step[3:].split(" ", 1)
                continued = (text[:3] + "-" + text[4:] + "\r\n").encode()
                connection.sendall(continued * int(count) + text.encode() + b"\r\n")
            elif step.startswith("W: "):
                pause, text = step[3:].split(" ", 1)
                for byte in text.encode() + b"\r\n":
                    connection.sendall(bytes([byte]))
                    time.sleep(float(pause))
            elif step.startswith("P: "):
                time.sleep(float(step[3:]))
            elif step.startswith("T:"):
                reader.close()
                connection = context.wrap_socket(connection, server_side=True)
                reader = connection.makefile("rb")
            elif step.startswith("D:"):
                while True:
                    line = reader.readline()
                    with open(args.transcript, "ab") as t:
                        t.write(line.rstrip(b"\r\n") + b"\n")
                    if not line or line.rstrip(b"\r\n") == b".":
                        break
            elif step.startswith("C:"):
                line = reader.readline()
                if not line:
                    break
                with open(args.transcript, "ab") as t:
                    t.write(line.rstrip(b"\r\n") + b"\n")
    except OSError:
        pass
    with open(args.transcript, "ab") as t:
        t.write(b"--- closed\n")
    reader.close()
    connection.close()
