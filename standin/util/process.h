// The running program as the system sees it: its own file and its command line. One adapter per
// platform: process_posix.cpp and process_windows.cpp.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace standin::util {

// The UTF-8 path of the running executable; empty when the system does not say. [any]
std::string executablePath();

// The program's arguments as UTF-8, argv[0] first. On Linux these are `argv` as given; on Windows
// they are read again from the UTF-16 command line, since `argv` holds them in the code page and
// loses every character outside it. [ui]
std::vector<std::string> utf8Arguments(int argc, char** argv);

}  // namespace standin::util

namespace standin::util {

// What became of work run in a child process.
struct IsolatedRun {
  bool started = false;   // false: no child could be started, nothing ran
  bool timedOut = false;  // ended by the parent at the time limit
  bool crashed = false;   // ended by a signal (Linux) or an exception nothing caught (Windows)
  std::string crash;      // how, for a crash: "Segmentation fault", "exception 0xc0000005"
  int exitCode = 0;       // the child's exit code when it ended by itself
  std::string output;     // everything the work wrote to its descriptor
};

// Runs `work(fd)` in a child process and waits at most `timeoutSeconds` for it; `work` writes what
// it has to say to descriptor `fd`, and the child ends with code 0 when it returns. A crash or a
// hang of the work ends the child only. [ui]
//
// Linux forks, and the child runs `work` itself. Windows cannot fork: the child is this program
// started again with the arguments registered by takeIsolatedRunArgument plus a hidden one naming
// `index`, and it runs the same code up to the work of that index, which it runs instead of
// starting a child. So the works a program runs this way must come in the same order on every run
// with the same arguments, numbered by `index`; the child gets no time limit of its own (the
// parent's job object ends it with the parent).
IsolatedRun runIsolated(int index, int timeoutSeconds, const std::function<void(int fd)>& work);

// True in a child that runIsolated started by running this program again (Windows). [any]
bool isIsolatedChild();

// Writes all of `bytes` to descriptor `fd` (a pipe of runIsolated); false when the other end is
// gone. [any]
bool writeToDescriptor(int fd, const std::string& bytes);

// Called first in main with the program's UTF-8 arguments: on Windows it takes the hidden argument
// of a child (see runIsolated) out of `arguments`, and keeps the rest for starting children. On
// Linux it does nothing. [ui]
void takeIsolatedRunArgument(std::vector<std::string>& arguments);

}  // namespace standin::util
