// bench/bench_options.h: the command lines of the bench programs, `--name value` pairs.
#ifndef RECGEN_BENCH_BENCH_OPTIONS_H_
#define RECGEN_BENCH_BENCH_OPTIONS_H_

#include <map>
#include <string>

// The values a command line gave, by option name ("--pairs").
using bench_options = std::map<std::string, std::string>;

// argv[1] onward as `--name value` pairs, the last value of a name winning.
// A name left without its value ends the program with status 2.
bench_options read_bench_options(int argc, char** argv);

// Each take_ function takes `name` out of `options` and gives its value,
// or `fallback` where the command line did not name it.
std::string take_text(bench_options* options, const std::string& name, const std::string& fallback);
// A count of at least 1; a value that is no number counts as 1.
int take_count(bench_options* options, const std::string& name, int fallback);
double take_number(bench_options* options, const std::string& name, double fallback);

// Ends the program with status 2 where `options` still holds a name that no
// take_ function took: an option the program does not know.
void refuse_unknown_options(const bench_options& options);

#endif  // RECGEN_BENCH_BENCH_OPTIONS_H_
