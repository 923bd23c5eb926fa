#!/usr/bin/env python3
"""bench/ranks.py: recgen-mpi against a reference MPI writer, with 1 to all ranks, side by side.

For each case, count of ranks and mode (one shared file, or --parts), runs the
timed build of recgen-mpi and bench/mpi_write_reference (the same bytes' count
to the same files and offsets, from ready buffers) in alternating pairs under
mpirun, and prints the median writing time of each (timed inside the
programs, from a barrier after every rank has prepared to one after the last
close), the median of the pairs' ratios with the lowest and highest pair, and
the same for the whole mpirun times. Then recgen alone against an 8-rank
--parts run of the same bytes (whole times, files removed after each run),
and the peak resident memory per rank against that of an MPI program that
does nothing. It prints figures and asserts nothing. The table also goes to
ranks.csv and, where gnuplot is installed, to ranks.png (the writing times
against ranks) in the --results directory (by default a new temporary one,
named at the end).

Usage: bench/ranks.py --build DIR [--dir DIR] [--results DIR] [--pairs N] [--scale F] [--ranks 1,2,4,8,15]
                      [--parts-of table,whole,memory]
"""
import argparse
import csv
import glob
import os
import re
import statistics
import subprocess
import sys
import time

from time_chart import file_system_of, machine_name, results_directory, spread_of, write_time_chart

HEADLINE_FIELDS = ["1:10", "11:9", "21:20", "41:10", "61:20"]
CASES = [
    ("plain -l10", ["-l10"], 12),
    ("-l80 1:10 11:9 21:20 41:10 61:20", ["-l80"] + HEADLINE_FIELDS, 82),
    ("-r -l80 1:10 11:9 21:20 41:10 61:20", ["-r", "-l80"] + HEADLINE_FIELDS, 82),
]
GB = 10**9


def mpirun(ranks):
    return ["mpirun", "-q", "--oversubscribe", "--allow-run-as-root", "-n", str(ranks)]


def timed(command, cwd):
    """Whole time of `command`, and the writing time it gives on standard error."""
    started = time.perf_counter()
    done = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    whole = time.perf_counter() - started
    if done.returncode != 0:
        sys.exit(f"{' '.join(command[:12])} ... ended with {done.returncode}: {done.stderr}")
    found = re.search(r"writing seconds: ([0-9.]+)", done.stderr)
    return (float(found.group(1)) if found else whole), whole


def remove_outputs(directory):
    for path in glob.glob(os.path.join(directory, "test.dat*")):
        os.remove(path)


def spread(values):
    return f"{statistics.median(values):.3f} ({min(values):.2f}-{max(values):.2f})"


def peak_kib_per_rank(command, cwd):
    """The largest peak resident memory of the ranks of `command` (an mpirun line ending in a program)."""
    if not os.access("/usr/bin/time", os.X_OK):
        return "- (no /usr/bin/time)"
    where = command.index("-n") + 2
    wrapped = command[:where] + ["/usr/bin/time", "-f", "peak %M"] + command[where:]
    done = subprocess.run(wrapped, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    peaks = [int(k) for k in re.findall(r"peak (\d+)", done.stderr)]
    return max(peaks) if peaks else "-"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--dir", default="/dev/shm" if os.access("/dev/shm", os.W_OK) else "/tmp")
    parser.add_argument("--pairs", type=int, default=7)
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--ranks", default=f"1,2,4,8,{os.cpu_count()}")
    parser.add_argument("--parts-of", default="table,whole,memory", help="which of the three to run")
    parser.add_argument("--results", default="", help="where ranks.csv and ranks.png go")
    options = parser.parse_args()
    timed_mpi = os.path.abspath(os.path.join(options.build, "bench", "recgen_mpi_timed"))
    reference = os.path.abspath(os.path.join(options.build, "bench", "mpi_write_reference"))
    recgen = os.path.abspath(os.path.join(options.build, "recgen"))
    work = os.path.join(options.dir, f"recgen-ranks-{os.getpid()}")
    os.makedirs(work)
    rank_counts = sorted({int(n) for n in options.ranks.split(",")})
    wanted = options.parts_of.split(",")
    # The one time of the run: the table's and the chart's.
    started = time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())
    print(f"{started}, {os.cpu_count()} cores, {options.pairs} pairs")
    results = results_directory(options.results) if "table" in wanted else ""
    try:
        if "table" in wanted:
            print("| case | mode | ranks | GB | recgen-mpi s | reference s | ratio | whole mpirun ratio |")
            print("|---|---|---|---|---|---|---|---|")
            table_file = open(os.path.join(results, "ranks.csv"), "w", newline="")
            table = csv.writer(table_file)
            table.writerow(["started_utc", "case", "mode", "ranks", "bytes", "recgen_mpi_s", "recgen_mpi_lowest_s",
                            "recgen_mpi_highest_s", "reference_s", "reference_lowest_s", "reference_highest_s",
                            "ratio", "lowest_ratio", "highest_ratio", "whole_ratio", "whole_lowest_ratio",
                            "whole_highest_ratio"])
        panels = []
        for name, arguments, line_length in CASES if "table" in wanted else []:
            records = min(2147483647, int(4 * GB * options.scale / line_length))
            for parts in (True, False):
                mode = "parts" if parts else "one file"
                panels.append((mode, f"{name}, {mode}", {}))
                for ranks in rank_counts:
                    mine, theirs, ratios, whole_ratios = [], [], [], []
                    program = mpirun(ranks) + [timed_mpi] + (["--parts"] if parts else []) + arguments + [str(records)]
                    ref = mpirun(ranks) + [reference, "parts" if parts else "shared", "test.dat", str(records),
                                           str(line_length)]
                    for pair in range(options.pairs):
                        first, second = (program, ref) if pair % 2 == 0 else (ref, program)
                        a = timed(first, work)
                        b = timed(second, work)
                        m, r = (a, b) if first is program else (b, a)
                        mine.append(m[0])
                        theirs.append(r[0])
                        ratios.append(m[0] / r[0])
                        whole_ratios.append(m[1] / r[1])
                    remove_outputs(work)
                    print(f"| `{name}` | {mode} | {ranks} | "
                          f"{records * line_length / GB:.2f} | {statistics.median(mine):.3f} | "
                          f"{statistics.median(theirs):.3f} | {spread(ratios)} | {spread(whole_ratios)} |",
                          flush=True)
                    table.writerow([started, name, mode, ranks, records * line_length,
                                    *(f"{v:.6g}" for v in spread_of(mine) + spread_of(theirs) + spread_of(ratios)
                                      + spread_of(whole_ratios))])
                    table_file.flush()
                    panels[-1][2][ranks] = [spread_of(mine), spread_of(theirs)]
        if "table" in wanted:
            table_file.close()
            title = (f"recgen-mpi against the reference MPI writer (the same bytes from ready buffers): writing time "
                     f"against ranks, median of {options.pairs} alternating pairs (whiskers: lowest and highest run)\n"
                     f"{machine_name()}, {started}, about {4 * options.scale:.3g} GB a case, files on "
                     f"{file_system_of(work)}")
            # A row of the cases for each mode, parts first, as in the table.
            grid = [(n, p) for wanted_mode in ("parts", "one file") for mode, n, p in panels if mode == wanted_mode]
            write_time_chart(os.path.join(results, "ranks.png"), title, ["recgen-mpi", "reference writer"], grid,
                             len(CASES))

        # recgen alone against 8 ranks writing parts, 8 GB, whole times, fresh pages for both.
        records = min(2147483647, int(8 * GB * options.scale / 12))
        alone = [recgen, "-l10", str(records)]
        many = mpirun(8) + [timed_mpi, "--parts", "-l10", str(records)]
        speedups, alone_times, many_times = [], [], []
        for pair in range(options.pairs if "whole" in wanted else 0):
            order = (alone, many) if pair % 2 == 0 else (many, alone)
            times = {}
            for command in order:
                times[id(command)] = timed(command, work)[1]
                remove_outputs(work)
            speedups.append(times[id(alone)] / times[id(many)])
            alone_times.append(times[id(alone)])
            many_times.append(times[id(many)])
        if speedups:
            print(f"\nrecgen alone over `mpirun -n 8 recgen-mpi --parts`, plain -l10, "
                  f"{records * 12 / GB:.2f} GB, whole times: {spread(speedups)} times faster "
                  f"(medians {statistics.median(alone_times):.2f} s and {statistics.median(many_times):.2f} s)",
                  flush=True)

        # Peak resident memory per rank.
        if "memory" not in wanted:
            return
        print("\n| program | peak RSS per rank, KiB |")
        print("|---|---|")
        print(f"| empty MPI program | {peak_kib_per_rank(mpirun(4) + [reference, 'empty'], work)} |")
        wide = ["-l2000"] + [f"{2 * k + 1}:2" for k in range(1000)]
        for name, arguments in [(c[0], c[1]) for c in CASES] + [("-l2000, 1000 fields of width 2", wide),
                                                               ("-r -l2000, 1000 fields of width 2", ["-r"] + wide)]:
            for flag in ([], ["--parts"]):
                command = mpirun(4) + [timed_mpi] + flag + arguments + [str(int(200e6 * options.scale) // 2000)]
                print(f"| `{name}` {'--parts' if flag else 'one file'} | {peak_kib_per_rank(command, work)} |")
                remove_outputs(work)
    finally:
        remove_outputs(work)
        os.rmdir(work)
        if results:
            print(f"results: {results}")


if __name__ == "__main__":
    main()
