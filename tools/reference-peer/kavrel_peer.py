#!/usr/bin/env python3
"""A peer program for Kavrel's command link, in the standard library only.
Serves $XDG_RUNTIME_DIR/kavrel-link/APPLICATION.sock (default: sheet), prints
every message Kavrel sends (CR in a text shown as ;) and sends each line typed
on stdin as the item's new text (; between its lines). Ctrl+D sends CLOSE."""
import os, re, selectors, socket, struct, sys
app = sys.argv[1] if len(sys.argv) > 1 else "sheet"
folder = os.path.join(os.environ["XDG_RUNTIME_DIR"], "kavrel-link")
os.makedirs(folder, mode=0o700, exist_ok=True)
path = os.path.join(folder, app + ".sock")
if os.path.exists(path): os.unlink(path)
server = socket.socket(socket.AF_UNIX); server.bind(path); server.listen(1)
print(f"copy this link: {app}|Sheet1!R1C1:R9C1", flush=True)
conn, _ = server.accept()
if struct.unpack("3i", conn.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, 12))[1] != os.getuid(): sys.exit("another user")
esc = lambda t: re.sub(r"[\\\t\r\n]", lambda m: {"\\": "\\\\", "\t": "\\t", "\r": "\\r", "\n": "\\n"}[m[0]], t)
unesc = lambda t: re.sub(r"\\(.)", lambda m: {"\\": "\\", "t": "\t", "r": "\r", "n": "\n"}[m[1]], t)
sel = selectors.DefaultSelector(); sel.register(conn, selectors.EVENT_READ); sel.register(0, selectors.EVENT_READ)
got, typed = b"", b""
while True:
    for key, _ in sel.select():
        data = os.read(0, 65536) if key.fileobj == 0 else conn.recv(65536)
        if key.fileobj == 0 and not data: conn.sendall(b"CLOSE\n"); sys.exit(0)
        if key.fileobj != 0 and not data: sys.exit(0)
        if key.fileobj == 0:
            *lines, typed = (typed + data).split(b"\n")
            for line in lines: conn.sendall(b"ADVISE\t" + esc(line.decode().replace(";", "\r")).encode() + b"\n")
            continue
        *lines, got = (got + data).split(b"\n")
        for line in lines:
            verb, *fields = line.decode().split("\t")
            print(verb, *(unesc(f).replace("\r", ";") for f in fields), sep="\t", flush=True)
            if verb == "CLOSE": sys.exit(0)
