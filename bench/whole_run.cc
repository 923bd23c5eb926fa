// bench/whole_run.cc: whole runs of recgen against the write reference, side by side.
//
// For each case, runs recgen and the reference (the same number of bytes,
// written from a ready buffer) in alternating pairs to the same file, and
// prints the medians, the median of the pairs' ratios (each pair ran side by
// side, so a slow spell of a shared machine touches both), recgen's MB/s and
// its peak resident memory.
// It prints figures and asserts nothing.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct bench_case {
  std::string name;
  int record_length;
  std::vector<std::string> fields;  // with "-r" where the case is random
  long long count;
};

struct timing {
  double seconds;
  long peak_kib;
};

struct options {
  std::string recgen = "recgen";
  std::string reference = "write_reference";
  std::string directory = "/tmp";
  std::string csv = "whole_run.csv";
  std::string chart;  // PNG; empty: no chart
  int pairs = 5;
  double scale = 1.0;
};

timing run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s ended with status %d\n", arguments[0].c_str(), status);
    std::exit(1);
  }
  return {seconds, usage.ru_maxrss};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

options read_options(int argc, char** argv) {
  options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--recgen") {
      o.recgen = value;
    } else if (key == "--reference") {
      o.reference = value;
    } else if (key == "--dir") {
      o.directory = value;
    } else if (key == "--csv") {
      o.csv = value;
    } else if (key == "--chart") {
      o.chart = value;
    } else if (key == "--pairs") {
      o.pairs = std::max(1, std::atoi(value.c_str()));
    } else if (key == "--scale") {
      o.scale = std::atof(value.c_str());
    } else {
      std::fprintf(stderr, "unknown option %s\n", key.c_str());
      std::exit(2);
    }
  }
  return o;
}

struct chart_point {
  int record_length;
  double tool_mb_per_s;
  double reference_mb_per_s;
};

void write_chart(const options& o, std::vector<chart_point> points) {
  if (o.chart.empty() || points.empty() || std::system("command -v gnuplot >/dev/null 2>&1") != 0) return;
  std::sort(points.begin(), points.end(),
            [](const chart_point& a, const chart_point& b) { return a.record_length < b.record_length; });
  const std::string data = o.csv + ".plain";
  std::ofstream plain(data);
  for (const chart_point& p : points)
    plain << p.record_length << ' ' << p.tool_mb_per_s << ' ' << p.reference_mb_per_s << '\n';
  plain.close();
  const std::string script = o.csv + ".gp";
  std::ofstream gp(script);
  gp << "set terminal pngcairo size 800,480\nset output '" << o.chart << "'\n"
     << "set logscale x\nset xlabel 'record length (characters)'\n"
     << "set ylabel 'MB/s'\nset yrange [0:*]\nset key bottom right\nset grid\n"
     << "set title 'Plain layout: recgen beside the write reference (medians)'\n"
     << "plot '" << data << "' using 1:2 with linespoints title 'recgen', "
     << "'' using 1:3 with linespoints title 'write reference'\n";
  gp.close();
  if (std::system(("gnuplot '" + script + "'").c_str()) != 0) std::fprintf(stderr, "gnuplot failed\n");
}

}  // namespace

int main(int argc, char** argv) {
  const options o = read_options(argc, argv);
  const std::vector<std::string> fielded = {"1:10", "11:9", "21:20", "41:10", "61:20"};
  std::vector<std::string> random_fielded = fielded;
  random_fielded.insert(random_fielded.begin(), "-r");
  const std::vector<bench_case> cases = {
      {"plain -l10", 10, {}, 100000000},
      {"fielded -l80", 80, fielded, 12500000},
      {"fielded -l80 -r", 80, random_fielded, 12500000},
      {"plain -l9", 9, {}, 1000000000 / 11},
      {"plain -l80", 80, {}, 1000000000 / 82},
      {"plain -l1000", 1000, {}, 1000000000 / 1002},
      {"plain -l32767", 32767, {}, 1000000000 / 32769},
  };
  const std::string path = o.directory + "/recgen-bench.dat";

  std::vector<chart_point> points;
  std::ofstream csv(o.csv);
  csv << "case,record_length,bytes,recgen_s,reference_s,ratio,recgen_mb_s,plain,peak_rss_kib\n";
  std::printf("%-18s %14s %10s %10s %7s %9s %9s\n", "case", "bytes", "recgen s", "ref s", "ratio*", "MB/s", "peak RSS");
  for (const bench_case& c : cases) {
    const long long count = std::max(1LL, static_cast<long long>(static_cast<double>(c.count) * o.scale));
    const long long bytes = count * (c.record_length + 2);
    std::vector<std::string> tool = {o.recgen, "-f" + path, "-l" + std::to_string(c.record_length)};
    tool.insert(tool.end(), c.fields.begin(), c.fields.end());
    tool.push_back(std::to_string(count));
    const std::vector<std::string> reference = {o.reference, path, std::to_string(bytes)};

    run(tool);  // leaves the file in place, as every timed run finds it
    std::vector<double> tool_times;
    std::vector<double> reference_times;
    std::vector<double> ratios;
    long peak_kib = 0;
    for (int pair = 0; pair < o.pairs; ++pair) {
      reference_times.push_back(run(reference).seconds);
      const timing t = run(tool);
      tool_times.push_back(t.seconds);
      ratios.push_back(t.seconds / reference_times.back());
      peak_kib = std::max(peak_kib, t.peak_kib);
    }
    const double tool_median = median(tool_times);
    const double reference_median = median(reference_times);
    const double ratio = median(ratios);
    const double mb_per_s = static_cast<double>(bytes) / tool_median / 1e6;
    std::printf("%-18s %14lld %10.3f %10.3f %7.3f %9.0f %6.1f MiB\n", c.name.c_str(), bytes, tool_median,
                reference_median, ratio, mb_per_s, static_cast<double>(peak_kib) / 1024);
    std::fflush(stdout);
    csv << c.name << ',' << c.record_length << ',' << bytes << ',' << tool_median << ',' << reference_median << ','
        << ratio << ',' << mb_per_s << ',' << (c.fields.empty() ? 1 : 0) << ',' << peak_kib << '\n';
    if (c.fields.empty())
      points.push_back({c.record_length, mb_per_s, static_cast<double>(bytes) / reference_median / 1e6});
  }
  csv.close();
  std::printf("* median of the ratios of the pairs\n");
  unlink(path.c_str());
  write_chart(o, points);
  return 0;
}
