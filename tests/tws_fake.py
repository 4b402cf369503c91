"""Runs tools/fake_tws.py as a separate process for one test, and reads back what
it received."""

import json
import pathlib
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
SCRIPT = ROOT / "tools" / "fake_tws.py"


class FakeTws:
    def __init__(self, workdir, script=None):
        self.record_path = pathlib.Path(workdir) / "received.jsonl"
        script_path = pathlib.Path(workdir) / "script.json"
        script_path.write_text(json.dumps(script or {}))
        self.process = subprocess.Popen(
            [sys.executable, str(SCRIPT), "--script", str(script_path), "--record", str(self.record_path)],
            stdout=subprocess.PIPE,
            text=True,
        )
        line = self.process.stdout.readline()
        assert line.startswith("PORT "), line
        self.port = int(line.split()[1])

    def received(self):
        """Every message received so far, as lists of fields (the handshake as a dict)."""
        if not self.record_path.exists():
            return []
        entries = [json.loads(line) for line in self.record_path.read_text().splitlines()]
        return [e.get("fields", e) for e in entries]

    def requests(self, msg_id, wait_for=0):
        """The messages of one id; waits up to 5 s for `wait_for` of them to arrive,
        since the server records on its own schedule."""
        deadline = time.monotonic() + 5
        while True:
            found = [m for m in self.received() if isinstance(m, list) and m[0] == str(msg_id)]
            if len(found) >= wait_for or time.monotonic() > deadline:
                return found
            time.sleep(0.01)

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()
