"""bench/time_chart.py: the charts of the ranks tables, time against ranks, drawn by gnuplot where it is installed.

A chart is a grid of panels, one per case (and mode); each panel draws two or
more series (a program and the reference it is timed against) as the median
time at each count of ranks, with whiskers from the lowest to the highest run
of the pairs. The title names the machine, the time the run started (the
time its table carries) and the file system the files went to.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

# Colour and point of each series in turn: the program first, then its reference.
SERIES_STYLES = [("#1f5fa8", 7), ("#c0392b", 5), ("#27ae60", 9), ("#8e44ad", 11)]


def results_directory(given):
    """The directory the CSV and the chart go to: `given`, made if missing, or a new temporary one."""
    if given:
        os.makedirs(given, exist_ok=True)
        return given
    return tempfile.mkdtemp(prefix="recgen-bench-results.")


def machine_name():
    """The processor's model and the count of cores, as the layouts chart names them."""
    model = "unknown processor"
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name") and ":" in line:
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} cores"


def file_system_of(directory):
    """What kind of file system `directory` is on, without its path."""
    done = subprocess.run(["stat", "-f", "-c", "%T", directory], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True)
    if done.returncode != 0:
        return "an unknown file system"
    return "tmpfs" if done.stdout.strip() == "tmpfs" else "a disk file system"


def spread_of(values):
    """The median, lowest and highest of `values`, for one point with whiskers."""
    return statistics.median(values), min(values), max(values)


def quoted(text):
    """`text` as a gnuplot string in double quotes."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def write_time_chart(path, title, series_names, panels, columns):
    """Draws `panels` (a list of (panel title, {ranks: [spread_of(...) per series]})) into the PNG `path`, `columns`
    panels a row, when gnuplot is installed; returns whether it drew."""
    panels = [(name, points) for name, points in panels if points]
    if not panels or shutil.which("gnuplot") is None:
        return False
    rows = (len(panels) + columns - 1) // columns
    rank_counts = sorted({ranks for _, points in panels for ranks in points})
    highest = max(spread[2] for _, points in panels for spreads in points.values() for spread in spreads)
    script = [f"set terminal pngcairo size {430 * columns},{380 * rows + 90} font ',10'",
              f"set output {quoted(path)}"]
    for number, (_, points) in enumerate(panels):
        script.append(f"$panel{number} << EOD")
        for ranks in sorted(points):
            script.append(" ".join([str(ranks)] + [f"{v:.6g}" for spread in points[ranks] for v in spread]))
        script.append("EOD")
    # Series side by side around each count of ranks, so that their whiskers do not cover each other.
    offsets = [1 + 0.045 * (k - (len(series_names) - 1) / 2) for k in range(len(series_names))]
    ticks = ", ".join(f'"{n}" {n}' for n in rank_counts)
    script += [f"set multiplot layout {rows},{columns} title {quoted(title)} noenhanced",
               "set logscale x 2", f"set xtics ({ticks})",
               f"set xrange [{rank_counts[0] / 1.3}:{rank_counts[-1] * 1.3}]",
               f"set yrange [0:{highest * 1.3:.6g}]",
               "set grid ytics", "set key top right samplen 2 noenhanced",
               "set xlabel 'ranks'", "set ylabel 'seconds'"]
    for number, (name, _) in enumerate(panels):
        plots = []
        for k, series in enumerate(series_names):
            colour, point = SERIES_STYLES[k % len(SERIES_STYLES)]
            plots.append(f"$panel{number} using ($1*{offsets[k]:.4f}):{2 + 3 * k}:{3 + 3 * k}:{4 + 3 * k} "
                         f"with yerrorlines pt {point} ps 1.1 lc rgb '{colour}' title {quoted(series)}")
        script += [f"set title {quoted(name)} noenhanced", "plot " + ", ".join(plots)]
    script.append("unset multiplot")
    done = subprocess.run(["gnuplot"], input="\n".join(script) + "\n", text=True, stderr=subprocess.PIPE)
    if done.returncode != 0:
        print(f"gnuplot failed: {done.stderr.strip()}", file=sys.stderr)
        return False
    return True
