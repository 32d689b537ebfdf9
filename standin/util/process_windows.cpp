// The process adapter on Windows: the executable from GetModuleFileNameW, arguments from the
// UTF-16 command line, and isolated work in a child made with CreateProcessW: this program again,
// with a hidden argument that names the work and the pipe to write into, inside a job object
// that the parent ends at the time limit (and that ends with the parent).
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "standin/util/process.h"
#include "standin/util/utf8_path.h"

namespace standin::util {
namespace {

constexpr const char* kChildFlag = "--isolated-run=";

std::string utf8(const wchar_t* text) { return utf8FromPath(std::filesystem::path(text)); }
std::wstring wide(const std::string& text) { return pathFromUtf8(text).wstring(); }

// Set in a child: the work it runs, and the descriptor of the pipe its parent reads.
int g_childIndex = -1;
int g_childDescriptor = -1;
// The program's arguments without the hidden one, for starting children.
std::vector<std::string> g_arguments;

// `argument` quoted so that CommandLineToArgvW (and the C runtime) gives it back unchanged.
std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring out = L"\"";
  for (auto it = argument.begin();; ++it) {
    std::size_t backslashes = 0;
    while (it != argument.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == argument.end()) {
      out.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    out.push_back(*it);
  }
  out.push_back(L'"');
  return out;
}

// Owns a handle of the system; closes it once.
struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE value) : h(value) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  void reset() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    h = nullptr;
  }
};

}  // namespace

std::string executablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return utf8(buffer.c_str());
    }
    buffer.resize(buffer.size() * 2);  // truncated: a path longer than MAX_PATH
  }
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (args == nullptr || count != argc) {
    if (args != nullptr) ::LocalFree(args);
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out.push_back(utf8(args[i]));
  ::LocalFree(args);
  return out;
}

void takeIsolatedRunArgument(std::vector<std::string>& arguments) {
  for (auto it = arguments.begin(); it != arguments.end(); ++it) {
    if (it->rfind(kChildFlag, 0) != 0) continue;
    const std::string value = it->substr(std::strlen(kChildFlag));
    const std::size_t colon = value.find(':');
    if (colon != std::string::npos) {
      g_childIndex = std::atoi(value.substr(0, colon).c_str());
      const auto handle = static_cast<std::intptr_t>(std::strtoull(value.c_str() + colon + 1, nullptr, 10));
      g_childDescriptor = ::_open_osfhandle(handle, _O_WRONLY | _O_BINARY);
      // A crash of the work ends the child with its exception code; no dialog box waits for a user.
      ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    }
    arguments.erase(it);
    break;
  }
  g_arguments = arguments;
}

bool isIsolatedChild() { return g_childIndex >= 0; }

bool writeToDescriptor(int fd, const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t chunk = std::min<std::size_t>(bytes.size() - at, 1u << 20);
    const int n = ::_write(fd, bytes.data() + at, static_cast<unsigned>(chunk));
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

IsolatedRun runIsolated(int index, int timeoutSeconds, const std::function<void(int fd)>& work) {
  IsolatedRun run;
  if (g_childIndex >= 0) {
    // In a child: the works before this one ran in their own children; this one runs here.
    if (index != g_childIndex) return run;
    work(g_childDescriptor);
    ::_close(g_childDescriptor);
    std::fflush(nullptr);
    ::_exit(0);
  }
  if (g_arguments.empty()) return run;  // takeIsolatedRunArgument was not called: no way to start a child

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readRaw = nullptr, writeRaw = nullptr;
  if (::CreatePipe(&readRaw, &writeRaw, &inherit, 0) == 0) return run;
  Handle readEnd(readRaw), writeEnd(writeRaw);
  ::SetHandleInformation(readEnd.h, HANDLE_FLAG_INHERIT, 0);

  const std::wstring program = wide(executablePath());
  std::wstring command = quoted(program);
  for (std::size_t i = 1; i < g_arguments.size(); ++i) command += L" " + quoted(wide(g_arguments[i]));
  command += L" " + wide(std::string(kChildFlag) + std::to_string(index) + ":" +
                         std::to_string(reinterpret_cast<std::uintptr_t>(writeEnd.h)));

  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (job.h == nullptr) return run;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
  ::SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &limits, sizeof limits);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::fflush(nullptr);
  if (::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                       &startup, &process) == 0) {
    return run;
  }
  Handle child(process.hProcess), thread(process.hThread);
  ::AssignProcessToJobObject(job.h, child.h);
  ::ResumeThread(thread.h);
  run.started = true;
  writeEnd.reset();  // the child holds the only writing end now: the pipe ends when it does

  std::thread reader([&] {
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(readEnd.h, buffer, sizeof buffer, &n, nullptr) != 0 && n > 0) run.output.append(buffer, n);
  });
  const DWORD limit = static_cast<DWORD>(std::min<long long>(static_cast<long long>(timeoutSeconds) * 1000, INFINITE - 1));
  if (::WaitForSingleObject(child.h, limit) == WAIT_TIMEOUT) {
    run.timedOut = true;
    ::TerminateJobObject(job.h, 1);
    ::WaitForSingleObject(child.h, INFINITE);
  }
  reader.join();
  DWORD code = 0;
  ::GetExitCodeProcess(child.h, &code);
  if (!run.timedOut && (code & 0xF0000000u) == 0xC0000000u) {
    char text[32];
    std::snprintf(text, sizeof text, "exception 0x%08lx", static_cast<unsigned long>(code));
    run.crashed = true;
    run.crash = text;
  } else {
    run.exitCode = static_cast<int>(code);
  }
  return run;
}

}  // namespace standin::util
