#!/usr/bin/env python3
"""The disk's own flushes per second: 4 KiB written and fdatasync'd, again and again, in a
file of the folder given (the folder the benchmark's store lives in)."""
import os, sys, time
path = os.path.join(sys.argv[1], "flush-probe")
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 3.0
fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
block = b"v" * 4096
count = 0
start = time.monotonic()
while time.monotonic() - start < seconds:
    os.pwrite(fd, block, (count % 256) * 4096)
    os.fdatasync(fd)
    count += 1
elapsed = time.monotonic() - start
os.close(fd)
os.unlink(path)
print(f"{count / elapsed:.0f}")
