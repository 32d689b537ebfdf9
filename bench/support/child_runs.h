// Timing `korvelin` as the artist runs it: child processes pinned to some of the cores this
// benchmark may use, their wall time, and what they print on standard error. For the benchmarks
// that compare thread counts or two builds side by side in interleaved rounds.
#pragma once

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace korvelin::bench {

// The cores this process may run on (its affinity, as taskset set it), lowest first.
inline std::vector<int> allowedCores() {
  std::vector<int> cores;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cores;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &set)) cores.push_back(c);
  }
  return cores;
}

// "taskset -c a,b,... " for the first `n` allowed cores; "" when fewer are allowed.
inline std::string pinnedTo(int n) {
  const std::vector<int> cores = allowedCores();
  if (static_cast<int>(cores.size()) < n) return "";
  std::string list;
  for (int i = 0; i < n; ++i) {
    if (i > 0) list += ',';
    list += std::to_string(cores[static_cast<std::size_t>(i)]);
  }
  return "taskset -c " + list + " ";
}

struct ChildRun {
  double seconds = -1.0;  // wall time; < 0 when the command failed
  std::string err;        // its standard error
};

// Runs `command` through the shell with its standard error kept in `errFile`.
inline ChildRun runChild(const std::string& command, const std::string& errFile) {
  using Clock = std::chrono::steady_clock;
  ChildRun run;
  const auto t0 = Clock::now();
  const int status = std::system((command + " 2> '" + errFile + "'").c_str());
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  std::ifstream in(errFile);
  std::stringstream text;
  text << in.rdbuf();
  run.err = text.str();
  if (status == 0) run.seconds = seconds;
  return run;
}

// The number that follows `label` in `text`; < 0 when it is not there.
inline double numberAfter(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return -1.0;
  return std::strtod(text.c_str() + at + label.size(), nullptr);
}

// The median, least and greatest of `values` (not empty).
struct Spread {
  double median = 0.0, least = 0.0, greatest = 0.0;
};
inline Spread spreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  Spread s;
  s.median = n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
  s.least = values.front();
  s.greatest = values.back();
  return s;
}

}  // namespace korvelin::bench
