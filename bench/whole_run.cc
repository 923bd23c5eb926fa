// bench/whole_run.cc: whole runs of recgen against the write reference, side by side.
//
// For each case, runs recgen and the reference (the same number of bytes,
// written from a ready buffer) in alternating pairs to the same file, and
// prints the medians, the median of the pairs' ratios (each pair ran side by
// side, so a slow spell of a shared machine touches both), recgen's MB/s and
// its peak resident memory. With --baseline, another build of recgen takes
// the reference's place in each pair, on the same command line (the
// reference cases keep the reference).
// It prints figures and asserts nothing.
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_options.h"
#include "bench/program_timing.h"

namespace {

struct bench_case {
  std::string table;  // "headline" or "layouts"
  std::string name;
  int record_length;
  std::vector<std::string> fields;  // with "-r" where the case is random
  long long count;
  // Instead of recgen, the reference storing a byte in every cache line of
  // its buffer before each write: the floor of the plain cases.
  bool is_touching_reference = false;
  // Instead of recgen, the reference itself: the noise of a pair.
  bool is_reference = false;
};

// `count` fields of `width` columns side by side from column 1, with "-r"
// first when `random_mode`.
std::vector<std::string> side_by_side(int count, int width, bool random_mode) {
  std::vector<std::string> fields;
  fields.reserve(static_cast<std::size_t>(count) + 1);
  if (random_mode) fields.push_back("-r");
  for (int k = 0; k < count; ++k) fields.push_back(std::to_string(k * width + 1) + ":" + std::to_string(width));
  return fields;
}

struct options {
  std::string recgen = "recgen";
  std::string reference = "write_reference";
  std::string directory = "/tmp";
  std::string csv = "whole_run.csv";
  std::string chart;  // PNG; empty: no chart
  std::string only;   // run only the cases whose name contains this
  std::string table;  // run only this table; empty: both
  // Another build of recgen, paired with recgen on the same command line
  // instead of the reference; empty: the reference.
  std::string baseline;
  int pairs = 5;
  double scale = 1.0;
};

options read_options(int argc, char** argv) {
  bench_options given = read_bench_options(argc, argv);
  options o;
  o.recgen = take_text(&given, "--recgen", o.recgen);
  o.reference = take_text(&given, "--reference", o.reference);
  o.directory = take_text(&given, "--dir", o.directory);
  o.csv = take_text(&given, "--csv", o.csv);
  o.chart = take_text(&given, "--chart", o.chart);
  o.only = take_text(&given, "--only", o.only);
  o.table = take_text(&given, "--table", o.table);
  o.baseline = take_text(&given, "--baseline", o.baseline);
  o.pairs = take_count(&given, "--pairs", o.pairs);
  o.scale = take_number(&given, "--scale", o.scale);
  refuse_unknown_options(given);
  return o;
}

struct chart_point {
  std::string table;
  std::string label;  // the case and its size
  double ratio;       // median of the pairs
  double lowest;      // lowest and highest ratio of a pair
  double highest;
};

// The machine's processor and count of cores, for the chart.
std::string machine_name() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  std::string model = "unknown processor";
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  }
  return model + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores";
}

// What kind of file system the files went to, without its path.
std::string file_system_of(const std::string& directory) {
  struct statfs about {};
  if (statfs(directory.c_str(), &about) != 0) return "an unknown file system";
  constexpr long tmpfs_magic = 0x01021994;
  return static_cast<long>(about.f_type) == tmpfs_magic ? "tmpfs" : "a disk file system";
}

std::string today() {
  char text[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  return text;
}

// Every case's ratio to the write reference, the pairs' spread as whiskers.
void write_chart(const options& o, const std::vector<chart_point>& points, const std::string& destination) {
  if (o.chart.empty() || points.empty() || std::system("command -v gnuplot >/dev/null 2>&1") != 0) return;
  const std::string data = o.csv + ".plain";
  std::ofstream table(data);
  double lowest = 1;
  double highest = 1;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const chart_point& p = points[i];
    table << i << " \"" << p.label << "\" " << p.ratio << ' ' << p.lowest << ' ' << p.highest << ' '
          << (p.table == "headline" ? 1 : 2) << '\n';
    lowest = std::min(lowest, p.lowest);
    highest = std::max(highest, p.highest);
  }
  table.close();
  const double margin = std::max(0.02, (highest - lowest) * 0.08);
  const std::string script = o.csv + ".gp";
  std::ofstream gp(script);
  gp << "set terminal pngcairo size 1100,620 font ',10'\nset output '" << o.chart << "'\n"
     << "set title \"recgen against the write reference: time ratio, median of " << o.pairs
     << " alternating pairs (whiskers: lowest and highest pair)\\n"
     << machine_name() << ", " << today() << ", files on " << file_system_of(destination) << "\"\n"
     << "set ylabel 'recgen time / write reference time (lower is better)'\n"
     << "set xlabel 'case, with the bytes it writes (MB = 10^6 bytes)'\n"
     << "set yrange [" << std::max(0.0, lowest - margin) << ':' << highest + margin << "]\n"
     << "set xrange [-0.7:" << static_cast<double>(points.size()) - 0.3 << "]\n"
     << "set xtics rotate by 35 right noenhanced\nset grid ytics\nset key top left\n"
     << "set bmargin 11\nset lmargin 14\nset rmargin 3\n"
     << "plot 1 with lines lc rgb '#888888' dt 2 title 'as fast as the write reference', '" << data
     << "' using 1:(1/0):xtic(2) notitle, "
     << "'' using ($6 == 1 ? $1 : 1/0):3:4:5 with yerrorbars pt 7 ps 1.2 lc rgb '#1f5fa8' title 'headline table', "
     << "'' using ($6 == 2 ? $1 : 1/0):3:4:5 with yerrorbars pt 5 ps 1.2 lc rgb '#c0392b' title 'layouts table'\n";
  gp.close();
  if (std::system(("gnuplot '" + script + "'").c_str()) != 0) std::fprintf(stderr, "gnuplot failed\n");
}

}  // namespace

int main(int argc, char** argv) {
  const options o = read_options(argc, argv);
  const std::vector<std::string> fielded = {"1:10", "11:9", "21:20", "41:10", "61:20"};
  std::vector<std::string> random_fielded = fielded;
  random_fielded.insert(random_fielded.begin(), "-r");
  const std::vector<std::string> three = {"1:1", "2:1", "3:1"};
  const std::vector<std::string> random_three = {"-r", "1:1", "2:1", "3:1"};
  const std::vector<bench_case> cases = {
      {"headline", "plain -l10", 10, {}, 100000000},
      {"headline", "fielded -l80", 80, fielded, 12500000},
      {"headline", "fielded -l80 -r", 80, random_fielded, 12500000},
      {"headline", "plain -l9", 9, {}, 1000000000 / 11},
      {"headline", "plain -l80", 80, {}, 1000000000 / 82},
      {"headline", "plain -l1000", 1000, {}, 1000000000 / 1002},
      {"headline", "plain -l32767", 32767, {}, 1000000000 / 32769},
      {"headline", "touching reference", 10, {}, 100000000, true},
      {"layouts", "plain -l1", 1, {}, 333333333},
      {"layouts", "plain -l2", 2, {}, 250000000},
      {"layouts", "-l3 1:1 2:1 3:1", 3, three, 200000000},
      {"layouts", "-l4 1:1 .. 4:1", 4, {"1:1", "2:1", "3:1", "4:1"}, 110000000},
      {"layouts", "-l200 100 x 2", 200, side_by_side(100, 2, false), 4975124},
      {"layouts", "-l2000 1000 x 2", 2000, side_by_side(1000, 2, false), 499750},
      {"layouts", "-l9000 9000 x 1", 9000, side_by_side(9000, 1, false), 111086},
      {"layouts", "-l32767 32767 x 1", 32767, side_by_side(32767, 1, false), 10000},
      {"layouts", "-r -l10", 10, {"-r"}, 100000000},
      {"layouts", "-r -l3 1:1 2:1 3:1", 3, random_three, 200000000},
      {"layouts", "-r -l200 100 x 2", 200, side_by_side(100, 2, true), 4975124},
      {"layouts", "-r -l2000 1000 x 2", 2000, side_by_side(1000, 2, true), 499750},
      {"layouts", "-r -l32767 32767 x 1", 32767, side_by_side(32767, 1, true), 10000},
      {"layouts", "write reference itself", 10, {}, 100000000, false, true},
  };
  // One file per process, so that runs of several people on one machine do not meet.
  const std::string path = o.directory + "/recgen-bench-" + std::to_string(getpid()) + ".dat";

  std::vector<chart_point> points;
  std::ofstream csv(o.csv);
  csv << "table,case,record_length,bytes,recgen_s,reference_s,ratio,lowest_ratio,highest_ratio,recgen_mb_s,"
         "peak_rss_kib\n";
  if (!o.baseline.empty()) std::printf("paired with %s instead of the reference (\"ref s\")\n", o.baseline.c_str());
  std::string table;
  for (const bench_case& c : cases) {
    if ((!o.table.empty() && c.table != o.table) || c.name.find(o.only) == std::string::npos) continue;
    if (c.table != table) {
      table = c.table;
      std::printf("\n%s\n%-22s %14s %9s %9s %7s %13s %7s %9s\n", table.c_str(), "case", "bytes", "recgen s", "ref s",
                  "ratio*", "pairs' range", "MB/s", "peak RSS");
    }
    const long long count = std::max(1LL, static_cast<long long>(static_cast<double>(c.count) * o.scale));
    const long long bytes = count * (c.record_length + 2);
    std::vector<std::string> tool = {o.recgen, "-f" + path, "-l" + std::to_string(c.record_length)};
    tool.insert(tool.end(), c.fields.begin(), c.fields.end());
    tool.push_back(std::to_string(count));
    std::vector<std::string> reference = {o.reference, path, std::to_string(bytes)};
    if (!o.baseline.empty() && !c.is_touching_reference && !c.is_reference) {
      reference = tool;
      reference[0] = o.baseline;
    }
    if (c.is_touching_reference) tool = {o.reference, path, std::to_string(bytes), "touch"};
    if (c.is_reference) tool = {o.reference, path, std::to_string(bytes)};

    run_program(tool);  // leaves the file in place, as every timed run finds it
    std::vector<double> tool_times;
    std::vector<double> reference_times;
    std::vector<double> ratios;
    long peak_kib = 0;
    for (int pair = 0; pair < o.pairs; ++pair) {
      reference_times.push_back(run_program(reference).seconds);
      const timing t = run_program(tool);
      tool_times.push_back(t.seconds);
      ratios.push_back(t.seconds / reference_times.back());
      peak_kib = std::max(peak_kib, t.peak_kib);
    }
    const double tool_median = median(tool_times);
    const double reference_median = median(reference_times);
    const double ratio = median(ratios);
    const double lowest = *std::min_element(ratios.begin(), ratios.end());
    const double highest = *std::max_element(ratios.begin(), ratios.end());
    const double mb_per_s = static_cast<double>(bytes) / tool_median / 1e6;
    std::printf("%-22s %14lld %9.3f %9.3f %7.3f %6.3f-%6.3f %7.0f %5.1f MiB\n", c.name.c_str(), bytes, tool_median,
                reference_median, ratio, lowest, highest, mb_per_s, static_cast<double>(peak_kib) / 1024);
    std::fflush(stdout);
    csv << c.table << ',' << c.name << ',' << c.record_length << ',' << bytes << ',' << tool_median << ','
        << reference_median << ',' << ratio << ',' << lowest << ',' << highest << ',' << mb_per_s << ',' << peak_kib
        << '\n';
    char size[32];
    std::snprintf(size, sizeof size, ", %.0f MB", static_cast<double>(bytes) / 1e6);
    points.push_back({c.table, c.name + size, ratio, lowest, highest});
  }
  csv.close();
  std::printf("* median of the ratios of the pairs; MB = 10^6 bytes\n");
  unlink(path.c_str());
  write_chart(o, points, o.directory);
  return 0;
}
