#!/usr/bin/env python3
"""bench/check_threads.py: reccheck -j N against cat of the same file, with N = 1, 2, 4, 8 and the machine's cores.

Writes the 1.025 GB bench file (recgen -l80 1:10 11:9 21:20 41:10 61:20
12500000) once, then for each N and each check (the lines alone, -s -k 11:9,
against the command line with --, and -e) times `reccheck -j N` and
`cat FILE >/dev/null` in alternating pairs, both pinned with taskset to the
same processors (the first 8, or all of them for N above 8), and prints the
medians, the median of the pairs' ratios with the lowest and highest pair,
and -j 1's median over -j N's. Then the peak resident memory of -j 8
naming three changed records. It prints figures and asserts nothing.

Usage: bench/check_threads.py --build DIR [--dir DIR] [--pairs N] [--threads 1,2,4,8,15]
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

LAYOUT = ["-l80", "1:10", "11:9", "21:20", "41:10", "61:20"]
RECORDS = 12500000
LINE = 82
CHECKS = [("lines alone", []), ("-s -k 11:9", ["-s", "-k", "11:9"]), ("--", None), ("-e --", ["-e"])]


def whole_time(command):
    started = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    elapsed = time.perf_counter() - started
    if done.returncode not in (0, 2):
        sys.exit(f"{' '.join(command)} ended with {done.returncode}: {done.stderr}")
    return elapsed


def check_arguments(check, path):
    options = check[1] if check[1] is not None else []
    against = check[1] is None or check[1] == ["-e"]
    return options + [path] + (["--"] + LAYOUT + [str(RECORDS)] if against else [])


def pinned(cpus, command):
    return ["taskset", "-c", cpus] + command


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--dir", default="/dev/shm")
    parser.add_argument("--pairs", type=int, default=5)
    cores = os.cpu_count() or 1
    parser.add_argument("--threads", default=f"1,2,4,8,{cores}")
    args = parser.parse_args()
    recgen = os.path.join(args.build, "recgen")
    reccheck = os.path.join(args.build, "reccheck")
    path = os.path.join(args.dir, f"reccheck-threads-{os.getpid()}.dat")
    try:
        subprocess.run([recgen, "-f" + path] + LAYOUT + [str(RECORDS)], stdout=subprocess.DEVNULL, check=True)
        print(f"{os.path.getsize(path) / 1e9:.3f} GB, {args.pairs} pairs, load average "
              f"{os.getloadavg()[0]:.1f}, {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}")
        print("| N | check | reccheck -j N s | cat s | ratio | -j 1 / -j N |")
        print("|---|---|---|---|---|---|")
        one = {}
        for threads in [int(n) for n in args.threads.split(",")]:
            cpus = "0-7" if threads <= 8 else f"0-{cores - 1}"
            for check in CHECKS:
                first = pinned(cpus, [reccheck, "-j", str(threads)] + check_arguments(check, path))
                second = pinned(cpus, ["sh", "-c", 'cat "$1" >/dev/null', "sh", path])
                a, b, ratios = [], [], []
                for pair in range(args.pairs):
                    if pair % 2 == 0:
                        x, y = whole_time(first), whole_time(second)
                    else:
                        y, x = whole_time(second), whole_time(first)
                    a.append(x)
                    b.append(y)
                    ratios.append(x / y)
                median = statistics.median(a)
                if threads == 1:
                    one[check[0]] = median
                speed_up = one[check[0]] / median if check[0] in one else float("nan")
                print(f"| {threads} | `{check[0]}` | {median:.3f} | {statistics.median(b):.3f} | "
                      f"{statistics.median(ratios):.3f} ({min(ratios):.2f}-{max(ratios):.2f}) | {speed_up:.2f} |")
        # Three records changed: the check, then the records named, at -j 8.
        with open(path, "r+b") as data:
            for record in (1000, 5000000, 11000000):
                data.seek(record * LINE + 5)
                byte = data.read(1)
                data.seek(record * LINE + 5)
                data.write(b"0" if byte != b"0" else b"1")
        for threads in (1, 8):
            command = ["/usr/bin/time", "-f", "%M", "taskset", "-c", "0-7", reccheck, "-j", str(threads), path, "--"]
            done = subprocess.run(command + LAYOUT + [str(RECORDS)], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True)
            peak = int(done.stderr.strip().splitlines()[-1])
            started = time.perf_counter()
            whole_time(["taskset", "-c", "0-7", reccheck, "-j", str(threads), path, "--"] + LAYOUT + [str(RECORDS)])
            print(f"naming three changed records, -j {threads}: status {done.returncode}, "
                  f"{time.perf_counter() - started:.3f} s, peak RSS {peak / 1024:.1f} MiB")
    finally:
        if os.path.exists(path):
            os.remove(path)


if __name__ == "__main__":
    main()
