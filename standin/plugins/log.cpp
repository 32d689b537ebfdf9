/*
 * Echoes log lines to standard error when asked and stores them, both under the log's mutex, so
 * the echoed order matches the stored one.
 */
#include "standin/plugins/log.h"

#include <atomic>
#include <cstdio>

#include "standin/util/printable.h"

namespace standin::plugins {

std::string LogLine::format() const {
  switch (kind) {
    case Kind::Console:
      return "console: " + text;
    case Kind::Host:
      return "host: " + text;
    case Kind::Logger:
      break;
  }
  std::string s = text;
  if (!file.empty()) s += "  [" + file + ":" + std::to_string(line) + "]";
  return s;
}

namespace {
// Shared by every Log, each with its own mutex, hence atomic.
std::atomic<void (*)()> echoPrelude{nullptr};
}  // namespace

void setEchoPrelude(void (*prelude)()) { echoPrelude.store(prelude); }

void Log::write(LogLine line) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (echo_) {
    // Runs with mutex_ held, so a prelude must not use this log: the mutex is not recursive.
    if (auto prelude = echoPrelude.load()) prelude();
    // The module quotes names and keys the user wrote: printed so that they cannot act on the terminal.
    std::fprintf(stderr, "%s\n", util::printable(line.format()).c_str());
  }
  lines_.push_back(std::move(line));
}

std::vector<LogLine> Log::lines() const {
  // Returns a copy made under the lock, which later writes leave unchanged.
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

std::vector<std::string> Log::texts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> r;
  for (const auto& l : lines_) r.push_back(l.text);
  return r;
}

void Log::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
}

}  // namespace standin::plugins
