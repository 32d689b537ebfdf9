// The host's log: the module's logger and console lines and the host's own diagnostics, written to
// standard error as they come and kept so that tests (and the CLI) can read them back.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace standin::plugins {

struct LogLine {
  enum class Kind { Logger, Console, Host };
  Kind kind = Kind::Logger;
  std::string text;
  int32_t targetMask = 0;
  int32_t metaFlags = 0;
  std::string file;  // source location of a logger line; may be empty
  int32_t line = 0;

  static LogLine host(std::string text) {
    LogLine l;
    l.kind = Kind::Host;
    l.text = std::move(text);
    return l;
  }
  // The line as the host prints it.
  std::string format() const;
};

// Runs before every echoed line, under the echoing log's lock (null: nothing): a command line tool
// clears its progress line there so that the log line starts on a clean line.
void setEchoPrelude(void (*prelude)());

class Log {
 public:
  // Thread-safe: modules may log from build threads.
  void write(LogLine line);
  std::vector<LogLine> lines() const;
  // The texts only, in order.
  std::vector<std::string> texts() const;
  void clear();
  void setEcho(bool echo) { echo_ = echo; }

 private:
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
  bool echo_ = true;
};

}  // namespace standin::plugins
