#!/usr/bin/env python3
"""bench/check_ranks.py: reccheck-mpi against cat of the same bytes by as many readers, with 1 to all ranks.

On the bench file's layout (-l80 1:10 11:9 21:20 41:10 61:20, sequential, so
that the number in columns 11 to 19 is sorted), about 8 GB, as one file (by
recgen) and as the parts of as many ranks (by recgen-mpi --parts): for each
count of ranks and each check (the lines alone, -s -k 11:9, against the
command line with --, and -e), runs `mpirun -n N reccheck-mpi` and the
reference reader bench/mpi_read_reference (rank r reads its share of the
bytes in 1 MiB reads, and nothing else) in alternating pairs, and prints the
median whole mpirun time of each, the median of the pairs' ratios with the
lowest and highest pair. Then reccheck alone against 8 ranks on the one
file (--, whole times), and the peak resident memory per rank against that
of an MPI program that does nothing. It prints figures and asserts nothing.
The table also goes to check_ranks.csv and, where gnuplot is installed, to
check_ranks.png (the times against ranks) in the --results directory (by
default a new temporary one, named at the end).

Usage: bench/check_ranks.py --build DIR [--dir DIR] [--results DIR] [--pairs N] [--scale F] [--ranks 1,2,4,8,15]
"""
import argparse
import csv
import glob
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ranks import mpirun, peak_kib_per_rank, spread  # noqa: E402  (recgen-mpi's ranks table)
from time_chart import file_system_of, machine_name, results_directory, spread_of, write_time_chart  # noqa: E402

LAYOUT = ["-l80", "1:10", "11:9", "21:20", "41:10", "61:20"]
LINE = 82
GB = 10**9
CHECKS = [("lines alone", []), ("-s -k 11:9", ["-s", "-k", "11:9"]), ("--", None), ("-e --", ["-e"])]


def whole_time(command, cwd):
    started = time.perf_counter()
    done = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    elapsed = time.perf_counter() - started
    if done.returncode != 0:
        sys.exit(f"{' '.join(command[:14])} ... ended with {done.returncode}: {done.stderr}")
    return elapsed


def check_arguments(check, path, records):
    """reccheck's arguments for one of CHECKS on `path`."""
    options = check[1] if check[1] is not None else []
    against = check[1] is None or check[1] == ["-e"]
    return options + [path] + (["--"] + LAYOUT + [str(records)] if against else [])


def pairs_of(first, second, cwd, count):
    """Whole times of `first` and `second` in alternating pairs, and the ratios first/second."""
    a, b, ratios = [], [], []
    for pair in range(count):
        if pair % 2 == 0:
            x = whole_time(first, cwd)
            y = whole_time(second, cwd)
        else:
            y = whole_time(second, cwd)
            x = whole_time(first, cwd)
        a.append(x)
        b.append(y)
        ratios.append(x / y)
    return a, b, ratios


def peak_kib(command, cwd):
    """The peak resident memory of `command`, run alone."""
    done = subprocess.run(["/usr/bin/time", "-f", "peak %M"] + command, cwd=cwd, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    return done.stderr.rsplit("peak ", 1)[-1].strip()


def available_bytes():
    with open("/proc/meminfo") as info:
        for line in info:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    return 0


def remove(pattern):
    for path in glob.glob(pattern):
        os.remove(path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--dir", default="/dev/shm" if os.access("/dev/shm", os.W_OK) else "/tmp")
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--ranks", default=f"1,2,4,8,{os.cpu_count()}")
    parser.add_argument("--results", default="", help="where check_ranks.csv and check_ranks.png go")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    recgen = os.path.join(build, "recgen")
    recgen_mpi = os.path.join(build, "recgen-mpi")
    reccheck = os.path.join(build, "reccheck")
    reccheck_mpi = os.path.join(build, "reccheck-mpi")
    reader = os.path.join(build, "bench", "mpi_read_reference")
    work = os.path.join(options.dir, f"reccheck-ranks-{os.getpid()}")
    os.makedirs(work)
    data = os.path.join(work, "data.dat")
    records = min(2147483647, int(8 * GB * options.scale / LINE))
    write = LAYOUT + [str(records)]
    rank_counts = sorted({int(n) for n in options.ranks.split(",")})
    # A tmpfs file is memory: leave the machine 2 GB besides.
    if records * LINE + 2 * GB > available_bytes():
        os.rmdir(work)
        sys.exit(f"{records * LINE / GB:.1f} GB do not fit in the memory available ({available_bytes() / GB:.1f} GB)")
    # The one time of the run: the table's and the chart's.
    started = time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())
    print(f"{started}, {os.cpu_count()} cores, {options.pairs} pairs, {records * LINE / GB:.2f} GB")
    results = results_directory(options.results)
    table_file = open(os.path.join(results, "check_ranks.csv"), "w", newline="")
    table = csv.writer(table_file)
    table.writerow(["started_utc", "mode", "ranks", "check", "bytes", "reccheck_mpi_s", "reccheck_mpi_lowest_s",
                    "reccheck_mpi_highest_s", "readers_s", "readers_lowest_s", "readers_highest_s", "ratio",
                    "lowest_ratio", "highest_ratio"])
    panels = {}  # (mode, check): {ranks: [reccheck-mpi's spread, the readers']}
    print("| mode | ranks | check | reccheck-mpi s | readers s | ratio (lowest-highest) |")
    print("|---|---|---|---|---|---|")
    try:
        subprocess.run([recgen, "-fdata.dat"] + write, cwd=work, check=True, stdout=subprocess.DEVNULL)
        for parts in (False, True):
            for ranks in rank_counts:
                if parts:
                    subprocess.run(mpirun(ranks) + [recgen_mpi, "--parts", "-fdata.dat"] + write, cwd=work, check=True,
                                   stdout=subprocess.DEVNULL)
                for check in CHECKS:
                    program = mpirun(ranks) + [reccheck_mpi] + (["--parts"] if parts else []) + \
                        check_arguments(check, data, records)
                    reference = mpirun(ranks) + [reader, "parts" if parts else "shared", data]
                    mine, theirs, ratios = pairs_of(program, reference, work, options.pairs)
                    mode = "parts" if parts else "one file"
                    print(f"| {mode} | {ranks} | `{check[0]}` | {statistics.median(mine):.3f} | "
                          f"{statistics.median(theirs):.3f} | {spread(ratios)} |", flush=True)
                    table.writerow([started, mode, ranks, check[0], records * LINE,
                                    *(f"{v:.6g}" for v in spread_of(mine) + spread_of(theirs) + spread_of(ratios))])
                    table_file.flush()
                    panels.setdefault((mode, check[0]), {})[ranks] = [spread_of(mine), spread_of(theirs)]
                if parts:
                    remove(data + ".*")
            if not parts:
                # reccheck alone against 8 ranks, on the one file.
                alone = [reccheck] + check_arguments(CHECKS[2], data, records)
                many = mpirun(8) + [reccheck_mpi] + check_arguments(CHECKS[2], data, records)
                _, _, speedups = pairs_of(alone, many, work, options.pairs)
                print(f"\nreccheck alone over `mpirun -n 8 reccheck-mpi`, `--`, one file, whole times: "
                      f"{spread(speedups)} times faster\n", flush=True)
                # Peak resident memory per rank: each check, and the naming pass (the command
                # line writes one record more, which is named).
                print("| program, 4 ranks | peak RSS per rank, KiB |")
                print("|---|---|")
                print(f"| empty MPI program | {peak_kib_per_rank(mpirun(4) + [reader, 'empty'], work)} |")
                for check in CHECKS:
                    command = mpirun(4) + [reccheck_mpi] + check_arguments(check, data, records)
                    print(f"| reccheck-mpi `{check[0]}` | {peak_kib_per_rank(command, work)} |")
                naming = mpirun(4) + [reccheck_mpi, data, "--"] + LAYOUT + [str(records + 1)]
                print(f"| reccheck-mpi `--`, one record missing (named) | {peak_kib_per_rank(naming, work)} |")
                print(f"| reccheck alone, `--` | {peak_kib(alone, work)} |")
                print("\n| mode | ranks | check | reccheck-mpi s | readers s | ratio (lowest-highest) |")
                print("|---|---|---|---|---|---|", flush=True)
                os.remove(data)
        table_file.close()
        title = (f"reccheck-mpi against as many readers (rank r reads its share in 1 MiB reads, and nothing else): "
                 f"whole mpirun time against ranks, median of {options.pairs} alternating pairs "
                 f"(whiskers: lowest and highest run)\n{machine_name()}, {started}, {records * LINE / GB:.2f} GB "
                 f"(recgen {' '.join(LAYOUT)} {records}), files on {file_system_of(work)}")
        # A row of the checks for each mode, one file first, as in the table.
        grid = [(f"{mode}: {check[0]}", panels.get((mode, check[0]), {})) for mode in ("one file", "parts")
                for check in CHECKS]
        write_time_chart(os.path.join(results, "check_ranks.png"), title, ["reccheck-mpi", "as many readers"], grid,
                         len(CHECKS))
    finally:
        table_file.close()
        remove(os.path.join(work, "*"))
        os.rmdir(work)
        print(f"results: {results}")


if __name__ == "__main__":
    main()
