#!/usr/bin/env python3
"""Entries through nginx from many loopback addresses, as a class or a town posting at once:
PROCESSES x THREADS posters, each with keep-alive HTTPS connections bound to source addresses of
its own (127.1.P.T0 .. 127.1.P.T(n-1)), taking turns over them, posting the next unused entry of
the file given. Prints: answers/s, 200s, 429s, others, p50 ms, p99 ms.
Usage: class_post.py ENTRIES HOST PORT SECONDS [PROCESSES THREADS ADDRESSES_PER_THREAD]"""
import http.client
import multiprocessing
import ssl
import sys
import threading
import time

ENTRIES, HOST, PORT, SECONDS = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
PROCESSES = int(sys.argv[5]) if len(sys.argv) > 5 else 4
THREADS = int(sys.argv[6]) if len(sys.argv) > 6 else 8
PER_THREAD = int(sys.argv[7]) if len(sys.argv) > 7 else 4
PATH = "/cgi-bin/vkn_k_oubo.cgi"


def process(index, bodies, results):
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    latencies, counts = [], {}
    lock = threading.Lock()
    deadline = time.monotonic() + SECONDS

    def thread(t):
        mine = bodies[t::THREADS]
        connections = [None] * PER_THREAD
        local_lat, local_counts = [], {}
        for i, body in enumerate(mine):
            if time.monotonic() >= deadline:
                break
            k = i % PER_THREAD
            source = f"127.1.{index}.{t * PER_THREAD + k + 1}"
            try:
                if connections[k] is None:
                    connections[k] = http.client.HTTPSConnection(
                        HOST, PORT, context=context, source_address=(source, 0), timeout=30)
                started = time.monotonic()
                connections[k].request("POST", PATH, body=body,
                                       headers={"Content-Type": "application/x-www-form-urlencoded"})
                answer = connections[k].getresponse()
                answer.read()
                local_lat.append((time.monotonic() - started) * 1000)
                local_counts[answer.status] = local_counts.get(answer.status, 0) + 1
                if answer.getheader("Connection", "").lower() == "close":
                    connections[k].close()
                    connections[k] = None
            except Exception:
                local_counts[0] = local_counts.get(0, 0) + 1
                if connections[k] is not None:
                    connections[k].close()
                connections[k] = None
        with lock:
            latencies.extend(local_lat)
            for key, value in local_counts.items():
                counts[key] = counts.get(key, 0) + value

    threads = [threading.Thread(target=thread, args=(t,)) for t in range(THREADS)]
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    results.put((latencies, counts))


def main():
    with open(ENTRIES) as f:
        lines = [line.strip() for line in f if line.strip()]
    results = multiprocessing.Queue()
    share = [lines[p::PROCESSES] for p in range(PROCESSES)]
    started = time.monotonic()
    workers = [multiprocessing.Process(target=process, args=(p, share[p], results)) for p in range(PROCESSES)]
    for w in workers:
        w.start()
    latencies, counts = [], {}
    for _ in workers:
        lat, c = results.get()
        latencies.extend(lat)
        for key, value in c.items():
            counts[key] = counts.get(key, 0) + value
    for w in workers:
        w.join()
    elapsed = time.monotonic() - started
    latencies.sort()
    p50 = latencies[len(latencies) // 2] if latencies else 0
    p99 = latencies[len(latencies) * 99 // 100] if latencies else 0
    total = sum(counts.values())
    others = total - counts.get(200, 0) - counts.get(429, 0)
    print(f"{total / elapsed:.0f} {counts.get(200, 0)} {counts.get(429, 0)} {others} {p50:.1f} {p99:.1f}")


if __name__ == "__main__":
    main()
