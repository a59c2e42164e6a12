"""An SMTP peer that follows a script, for replies a real server does not give.

Script lines: "S: text" sends text + CRLF, "C:" reads one line from the client. A line "---"
starts the script of the next connection; the last script serves every further connection.
Every client line is appended to the transcript file as it arrives."""
import argparse, socket

parser = argparse.ArgumentParser()
parser.add_argument("--script", required=True)
parser.add_argument("--transcript", required=True)
args = parser.parse_args()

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
    script = scripts[min(number, len(scripts) - 1)]
    number += 1
    reader = connection.makefile("rb")
    try:
        for step in script:
            if step.startswith("S: "):
                connection.sendall(step[3:].encode() + b"\r\n")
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
