#!/usr/bin/env python3
"""Time kavrel-cli from the outside: `info` (wall time and peak resident
memory) and `play --port sim` (from "Online operation enabled." to the
"Sequence time" status line, which playback prints just before it writes its
first piece, and the peak resident memory while the stream plays for a few
seconds; then Ctrl+C) and `csv` both ways (FILE.KVR to CSV, that CSV back to a
sequence: wall time and peak resident memory of each). Each case runs several
times; min / median / max.

Usage: cli_bench.py KAVREL_CLI [--runs N] [--play-seconds S] [--config FILE.CFG]
                    [--cases info,play,csv] [--label TEXT] FILE.KVR...
Runs with a home and settings folder of its own (the built-in configuration
unless --config is given).
"""
import argparse
import os
import selectors
import signal
import statistics
import subprocess
import sys
import tempfile
import time


def run(cmd, env, stop_after=None):
    """Runs cmd; returns (wall seconds, peak RSS in MiB, [(t, stderr line)])."""
    t0 = time.monotonic()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    sel = selectors.DefaultSelector()
    sel.register(p.stderr, selectors.EVENT_READ)
    lines, buf, stop_at = [], b"", None
    while True:
        wait = None if stop_at is None else max(stop_at - time.monotonic(), 0)
        events = sel.select(wait)
        if stop_at is not None and time.monotonic() >= stop_at and p.poll() is None:
            p.send_signal(signal.SIGINT)
            stop_at = None
        if not events:
            continue
        data = os.read(p.stderr.fileno(), 65536)
        if not data:
            break
        t = time.monotonic() - t0
        buf = (buf + data).replace(b"\r", b"\n")
        *done, buf = buf.split(b"\n")
        for d in done:
            line = d.decode("latin-1")
            lines.append((t, line))
            if stop_after is not None and stop_at is None and "Sequence time" in line:
                stop_at = time.monotonic() + stop_after
    _, status, usage = os.wait4(p.pid, 0)
    return time.monotonic() - t0, usage.ru_maxrss / 1024.0, lines


def spread(values, fmt):
    v = sorted(values)
    return " / ".join(fmt % x for x in (v[0], statistics.median(v), v[-1]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("cli")
    ap.add_argument("files", nargs="+")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--play-seconds", type=float, default=3.0)
    ap.add_argument("--config")
    ap.add_argument("--label", default="")
    ap.add_argument("--cases", default="info,play,csv")
    a = ap.parse_args()
    cases = set(a.cases.split(","))
    env = dict(os.environ)
    env["HOME"] = tempfile.mkdtemp()
    env["XDG_CONFIG_HOME"] = tempfile.mkdtemp()
    extra = ["--config", a.config] if a.config else []
    out = tempfile.mkdtemp()
    for f in a.files:
        name = os.path.basename(f)
        if "csv" in cases:
            csv = os.path.join(out, "bench.csv")
            for what, args in (("to CSV", [f, csv]),
                               ("from CSV", [csv, os.path.join(out, "back.KVR")])):
                walls, rss = [], []
                for _ in range(a.runs):
                    w, m, _ = run([a.cli, "csv"] + args + extra, env)
                    walls.append(w * 1000)
                    rss.append(m)
                print("%s csv %s %s: %s ms, peak %s MiB" % (a.label, what, name,
                                                           spread(walls, "%.0f"),
                                                           spread(rss, "%.0f")))
        if "info" in cases:
            walls, rss = [], []
            for _ in range(a.runs):
                w, m, _ = run([a.cli, "info", f] + extra, env)
                walls.append(w * 1000)
                rss.append(m)
            print("%s info %s: %s ms, peak %s MiB" % (a.label, name, spread(walls, "%.0f"),
                                                      spread(rss, "%.0f")))
        if "play" in cases:
            starts, rss = [], []
            for _ in range(a.runs):
                _, m, lines = run([a.cli, "play", f, "--port", "sim"] + extra, env,
                                  a.play_seconds)
                online = next((t for t, l in lines if "Online operation enabled" in l), None)
                first = next((t for t, l in lines if "Sequence time" in l), None)
                if online is None or first is None:
                    print("%s play %s: no stream started" % (a.label, name), file=sys.stderr)
                    break
                starts.append((first - online) * 1000)
                rss.append(m)
            if starts:
                print("%s play %s: first byte %s ms after going On Line, peak %s MiB" %
                      (a.label, name, spread(starts, "%.0f"), spread(rss, "%.0f")))


if __name__ == "__main__":
    main()
