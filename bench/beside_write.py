#!/usr/bin/env python3
"""bench/beside_write.py: recgen on one processor against two, side by side.

For each case, runs recgen pinned to one processor and to two (the first of
--cpus, then the first two) in alternating pairs to the same file, and prints
the median wall and CPU (user + system) seconds of each, with the median of
the pairs' ratios (two processors / one) and the lowest and highest pair: what
the thread beside the write buys in wall time and costs in CPU time. The pipe
case writes into a pipe that this script drains at --drain MB/s (1 MiB reads,
paced), where the CPU time is what counts. It prints figures and asserts
nothing.

Usage: bench/beside_write.py --recgen PATH [--dir DIR] [--pairs N] [--scale F] [--cpus A,B] [--drain MB/S]
                             [--only TEXT]
"""
import argparse
import os
import statistics
import sys
import threading
import time

SIDE_BY_SIDE_100 = [f"{2 * k + 1}:2" for k in range(100)]
CASES = [
    ("plain -l10", ["-l10"], 12, 100000000),
    ("plain -l1", ["-l1"], 3, 333333333),
    ("-l3 1:1 2:1 3:1", ["-l3", "1:1", "2:1", "3:1"], 5, 200000000),
    ("-l200 100 x 2", ["-l200"] + SIDE_BY_SIDE_100, 202, 4975124),
    ("fielded -l80", ["-l80", "1:10", "11:9", "21:20", "41:10", "61:20"], 82, 12500000),
    ("-r -l10", ["-r", "-l10"], 12, 100000000),
    ("-r -l3 1:1 2:1 3:1", ["-r", "-l3", "1:1", "2:1", "3:1"], 5, 200000000),
    ("-r -l200 100 x 2", ["-r", "-l200"] + SIDE_BY_SIDE_100, 202, 4975124),
    ("fielded -l80 -r", ["-r", "-l80", "1:10", "11:9", "21:20", "41:10", "61:20"], 82, 12500000),
]
PIPE_CASE = ("-r -l10 to a pipe", ["-r", "-l10"], 12, 20000000)


def drain(fd, bytes_per_second):
    """Reads fd to its end at about bytes_per_second."""
    started = time.monotonic()
    taken = 0
    while True:
        data = os.read(fd, 1 << 20)
        if not data:
            break
        taken += len(data)
        ahead = taken / bytes_per_second - (time.monotonic() - started)
        if ahead > 0:
            time.sleep(ahead)
    os.close(fd)


def run(command, cpus, path=None, drain_rate=None):
    """Wall and CPU seconds of one run of `command` on `cpus`, into path or a drained pipe."""
    reader = None
    if path is None:
        read_end, write_end = os.pipe()
        reader = threading.Thread(target=drain, args=(read_end, drain_rate))
        reader.start()
        output = ["-f/dev/stdout"]
    else:
        output = ["-f" + path]
    started = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            os.sched_setaffinity(0, cpus)
            null = os.open(os.devnull, os.O_WRONLY)
            os.dup2(null, 2)
            if path is None:
                os.dup2(write_end, 1)
            else:
                os.dup2(null, 1)
            os.execv(command[0], command[:1] + output + command[1:])
        finally:
            os._exit(127)
    if path is None:
        os.close(write_end)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - started
    if reader is not None:
        reader.join()
    if status != 0:
        sys.exit(f"{' '.join(command[:8])} ... ended with status {status}")
    return wall, usage.ru_utime + usage.ru_stime


def spread(ratios):
    return f"{statistics.median(ratios):.3f} ({min(ratios):.2f}-{max(ratios):.2f})"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--recgen", required=True)
    parser.add_argument("--dir", default="/dev/shm" if os.access("/dev/shm", os.W_OK) else "/tmp")
    parser.add_argument("--pairs", type=int, default=7)
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--cpus", default="")
    parser.add_argument("--drain", type=float, default=150.0, help="MB/s")
    parser.add_argument("--only", default="", help="the cases whose name holds this")
    options = parser.parse_args()
    allowed = sorted(os.sched_getaffinity(0))
    cpus = [int(c) for c in options.cpus.split(",")] if options.cpus else allowed[:2]
    if len(cpus) < 2:
        print("beside_write.py: this process may run on one processor only: nothing to compare")
        return
    one, two = {cpus[0]}, {cpus[0], cpus[1]}
    path = os.path.join(options.dir, "beside_write.dat")
    print(f"{time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, {options.pairs} pairs, processors {cpus[0]} "
          f"and {cpus[0]},{cpus[1]}, load average {os.getloadavg()[0]:.1f}, files in {options.dir}")
    print(f"{'case':22} {'MB':>7} {'wall 1':>7} {'wall 2':>7} {'wall 2/1':>18} {'cpu 1':>7} {'cpu 2':>7} "
          f"{'cpu 2/1':>18}")
    for name, arguments, line_length, count in CASES + [PIPE_CASE]:
        if options.only not in name:
            continue
        records = max(1, int(count * options.scale))
        command = [options.recgen] + arguments + [str(records)]
        target = None if name == PIPE_CASE[0] else path
        walls = {1: [], 2: []}
        cpu_times = {1: [], 2: []}
        for _ in range(options.pairs):
            for processors, mask in ((1, one), (2, two)):
                wall, cpu = run(command, mask, target, options.drain * 1e6)
                walls[processors].append(wall)
                cpu_times[processors].append(cpu)
        wall_ratios = [b / a for a, b in zip(walls[1], walls[2])]
        cpu_ratios = [b / a if a > 0 else 1.0 for a, b in zip(cpu_times[1], cpu_times[2])]
        print(f"{name:22} {records * line_length / 1e6:7.0f} {statistics.median(walls[1]):7.3f} "
              f"{statistics.median(walls[2]):7.3f} {spread(wall_ratios):>18} {statistics.median(cpu_times[1]):7.3f} "
              f"{statistics.median(cpu_times[2]):7.3f} {spread(cpu_ratios):>18}")
        sys.stdout.flush()
    if os.path.exists(path):
        os.remove(path)


if __name__ == "__main__":
    main()
