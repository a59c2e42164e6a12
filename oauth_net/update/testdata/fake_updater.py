#!/usr/bin/env python3
"""A stand-in for the updater program, speaking the update channel as the real one does.

  Kestrun --version                 prints the version named by FAKE_UPDATER_VERSION; with
                                    FAKE_UPDATER_HANG (a file name) it writes its pid there and
                                    hangs instead
  Kestrun OnlineUpdate START-SOCKET asks the start channel for the private one, asks for the
                                    configuration (256), writes it as JSON to FAKE_UPDATER_REPORT,
                                    reports a result (257) and ends with FAKE_UPDATER_EXIT
"""
import json
import os
import signal
import socket
import struct
import sys


def call(path, kind, capacity, data=b""):
    with socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET) as s:
        s.connect(path)
        s.send(struct.pack("<QI", kind, capacity) + data)
        reply = s.recv(1 << 20)
    kind, length = struct.unpack("<QI", reply[:12])
    return kind, length, reply[12:]


def texts(data, at, count):
    values = []
    for _ in range(count):
        (length,) = struct.unpack_from("<I", data, at)
        values.append(data[at + 4:at + 4 + length].decode("cp1252"))
        at += 4 + length
    return values, at


def main():
    if sys.argv[1:] == ["--version"]:
        if "FAKE_UPDATER_HANG" in os.environ:
            with open(os.environ["FAKE_UPDATER_HANG"], "w", encoding="utf-8") as f:
                f.write(str(os.getpid()))
            while True:
                signal.pause()
        print("Kestrun " + os.environ.get("FAKE_UPDATER_VERSION", "3.30.0.92"))
        return 0
    start = sys.argv[2]
    _, _, answer = call(start, 5, 64)
    private_name = answer.split(b"\0")[0].decode()
    private = os.path.join(os.path.dirname(start), private_name)
    _, length, data = call(private, 5, 4097, struct.pack("<I", 256))
    (command,) = struct.unpack_from("<I", data, 0)
    first, at = texts(data, 4, 8)
    (port,) = struct.unpack_from("<i", data, at)
    second, _ = texts(data, at + 4, 4)
    start_still_answers = True
    try:
        call(start, 5, 64)
    except OSError:
        start_still_answers = False
    report = {
        "privateName": private_name, "replyLength": length, "command": command, "fields": first + second,
        "proxyPort": port, "startStillAnswers": start_still_answers,
    }
    with open(os.environ["FAKE_UPDATER_REPORT"], "w", encoding="utf-8") as f:
        json.dump(report, f)
    result = struct.pack("<IBB", 257, 1, 1) + bytes(18) + struct.pack("<d", 46000.25)
    call(private, 5, 0, result)
    return int(os.environ.get("FAKE_UPDATER_EXIT", "0"))


if __name__ == "__main__":
    sys.exit(main())
