"""A stand-in for TWS / IB Gateway on 127.0.0.1, speaking the socket API.

It performs the handshake (the API prefix and version range, the version reply,
startApi, then managedAccounts and nextValidId), answers each request from a
script, and records every message it receives. The tests and the demo run it as
a separate process: the client under test may hold the interpreter lock while it
waits, so a server thread in the same process could never answer.

Run:   python tools/fake_tws.py [--script FILE] [--record FILE] [--port N]
It prints "PORT <n>" on its first stdout line once it listens.

Script (JSON object, every key optional):
  server_version   highest version it speaks (default 176)
  accounts         managedAccounts text (default "DU1234567")
  next_valid_id    first order id (default 1)
  handshake        "ok" (default), "stall" (never reply), "stall_ready" (reply to the
                   version announcement, never send nextValidId), "close" (close after the
                   version announcement)
  handshakes       one handshake mode per connection, in the order clients connect
                   (the last one repeating); overrides "handshake"
  responses        {"<incoming message id>": [answer, answer, ...]}: the n-th message of
                   that id gets the n-th answer, the last one repeating. An answer is a
                   list of actions: a list of str fields is one frame ("{req}" becomes the
                   request or order id of the incoming message, "{next_id}" the next order
                   id); {"raw": "<hex>"} sends bytes as they are; {"close": true} closes
                   the connection; {"sleep": seconds} pauses.
Messages without a scripted answer get a plausible default (see DEFAULTS).
"""

import argparse
import json
import socket
import struct
import sys
import threading
import time

# Incoming message id -> index of the request (or order) id among its fields.
REQUEST_ID_FIELD = {"1": 2, "2": 2, "3": 1, "4": 2, "7": 2, "62": 2, "63": 2}

DEFAULTS = {
    # reqMktData: parameters, data type, then bid, ask and last with their sizes.
    "1": [[
        ["81", "{req}", "0.01", "9c0001", "3"],
        ["58", "1", "{req}", "1"],
        ["1", "6", "{req}", "1", "189.5", "300", "0"],
        ["1", "6", "{req}", "2", "189.55", "200", "0"],
        ["1", "6", "{req}", "4", "189.52", "100", "0"],
        ["2", "6", "{req}", "8", "123456"],
        ["57", "1", "{req}"],
    ]],
    # placeOrder: acknowledged as submitted.
    "3": [[["3", "{req}", "Submitted", "0", "0", "0", "0", "0", "0", "1", "", "0"]]],
    # cancelOrder: cancelled, with TWS's notice.
    "4": [[
        ["3", "{req}", "Cancelled", "0", "0", "0", "0", "0", "0", "1", "", "0"],
        ["4", "2", "{req}", "202", "Order Canceled - reason:", ""],
    ]],
    "5": [[["53", "1"]]],
    "6": [[["54", "1", "DU1234567"]]],
    "7": [[["55", "1", "{req}"]]],
    "8": [[["9", "1", "{next_id}"]]],
    "61": [[
        ["61", "3", "DU1234567", "265598", "AAPL", "STK", "", "0.0", "", "", "NASDAQ", "USD", "AAPL", "NMS",
         "100", "150.25"],
        ["61", "3", "DU1234567", "272093", "MSFT", "STK", "", "0.0", "", "", "NASDAQ", "USD", "MSFT", "NMS",
         "-20", "300.5"],
        ["62", "1"],
    ]],
    "62": [[
        ["63", "1", "{req}", "DU1234567", "NetLiquidation", "100000.00", "USD"],
        ["63", "1", "{req}", "DU1234567", "TotalCashValue", "25000.00", "USD"],
        ["63", "1", "{req}", "DU1234567", "BuyingPower", "200000.00", "USD"],
        ["64", "1", "{req}"],
    ]],
    "99": [[["102"]]],
}


def frame(fields):
    payload = b"".join(f.encode() + b"\0" for f in fields)
    return struct.pack(">I", len(payload)) + payload


class Session:
    def __init__(self, sock, script, recorder, number):
        self.number = number
        self.sock = sock
        self.script = script
        self.record = recorder
        self.seen = {}
        self.buffer = b""

    def read_exact(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("client closed")
            self.buffer += chunk
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def read_message(self):
        (size,) = struct.unpack(">I", self.read_exact(4))
        payload = self.read_exact(size)
        return payload.decode("latin-1").split("\0")[:-1]

    def send(self, data):
        self.sock.sendall(data)

    def run(self):
        modes = self.script.get("handshakes") or [self.script.get("handshake", "ok")]
        mode = modes[min(self.number, len(modes) - 1)]
        prefix = self.read_exact(4)
        (size,) = struct.unpack(">I", self.read_exact(4))
        announced = self.read_exact(size).decode()
        self.record({"prefix": prefix.decode("latin-1"), "handshake": announced})
        if mode == "close":
            return
        if mode == "stall":
            self.drain()
            return
        low, high = (int(v) for v in announced[1:].split(" ")[0].split(".."))
        version = min(high, self.script.get("server_version", 176))
        if version < low:
            return
        self.send(frame([str(version), time.strftime("%Y%m%d %H:%M:%S") + " UTC"]))
        start = self.read_message()
        self.record({"fields": start})
        if mode == "stall_ready":
            self.drain()
            return
        self.send(frame(["15", "1", self.script.get("accounts", "DU1234567")]))
        self.send(frame(["9", "1", str(self.next_id)]))
        self.send(frame(["4", "2", "-1", "2104", "Market data farm connection is OK:usfarm", ""]))
        while True:
            fields = self.read_message()
            self.record({"fields": fields})
            if not self.answer(fields):
                return

    def drain(self):
        while self.sock.recv(65536):
            pass

    @property
    def next_id(self):
        return self.script.setdefault("_next_id", self.script.get("next_valid_id", 1))

    def answer(self, fields):
        msg_id = fields[0]
        answers = self.script.get("responses", {}).get(msg_id, DEFAULTS.get(msg_id, [[]]))
        n = self.seen.get(msg_id, 0)
        self.seen[msg_id] = n + 1
        actions = answers[min(n, len(answers) - 1)] if answers else []
        index = REQUEST_ID_FIELD.get(msg_id)
        req = fields[index] if index is not None and index < len(fields) else ""
        for action in actions:
            if isinstance(action, dict):
                if action.get("close"):
                    return False
                if "sleep" in action:
                    time.sleep(action["sleep"])
                if "raw" in action:
                    self.send(bytes.fromhex(action["raw"]))
                continue
            next_id = self.next_id
            if msg_id == "8":
                self.script["_next_id"] = next_id + 1
            self.send(frame([f.replace("{req}", req).replace("{next_id}", str(next_id)) for f in action]))
        return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--script", help="JSON script file")
    parser.add_argument("--record", help="file to append received messages to, one JSON object a line")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    script = {}
    if args.script:
        with open(args.script) as f:
            script = json.load(f)
    lock = threading.Lock()
    record_file = open(args.record, "a") if args.record else None

    def record(entry):
        if record_file is not None:
            with lock:
                record_file.write(json.dumps(entry) + "\n")
                record_file.flush()

    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", args.port))
    server.listen(8)
    print(f"PORT {server.getsockname()[1]}", flush=True)

    def serve(sock, number):
        with sock:
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            try:
                Session(sock, script, record, number).run()
            except (ConnectionError, OSError, ValueError, struct.error):
                pass

    number = 0
    while True:
        sock, _ = server.accept()
        threading.Thread(target=serve, args=(sock, number), daemon=True).start()
        number += 1


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
