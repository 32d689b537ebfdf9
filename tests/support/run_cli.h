// Test support: runs the built `korvelin` command and gives back its exit code and what it
// printed (standard output and standard error together).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace korvelin::test {

struct CliResult {
  int code = -1;
  std::string output;
};

// Runs KORVELIN_CLI with `arguments` (each single-quoted for the shell; none may hold a quote).
inline CliResult runCli(const std::vector<std::string>& arguments) {
  std::string command = "'" KORVELIN_CLI "' -q";
  for (const std::string& a : arguments) command += " '" + a + "'";
  command += " 2>&1";
  CliResult r;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.output.append(buffer, n);
  const int status = ::pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace korvelin::test
