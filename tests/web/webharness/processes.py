"""Stopping what a test started: SIGTERM, a grace period, then SIGKILL, and always a wait."""

import subprocess


def stop_process(proc, grace=15):
    if proc.poll() is None:
        proc.terminate()
    try:
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
