#include "standin/util/file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include "standin/util/utf8_path.h"

namespace standin::util {

namespace {

namespace fs = std::filesystem;

// ---- the few calls that differ between the platforms ------------------------------------------
// Paths arrive as UTF-8; on Windows every call takes the UTF-16 form (see utf8_path.h).
#if defined(_WIN32)
using NativeChar = wchar_t;
using StatBuffer = struct _stat64;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGBREAK};

long currentProcess() { return static_cast<long>(::GetCurrentProcessId()); }
// True when no process `pid` runs (a process that cannot be asked is taken as running).
bool processGone(long pid) {
  HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) return ::GetLastError() == ERROR_INVALID_PARAMETER;
  const bool gone = ::WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
  ::CloseHandle(h);
  return gone;
}
void removeNative(const NativeChar* path) { ::DeleteFileW(path); }
std::FILE* openForWriting(const std::string& path) { return ::_wfopen(pathFromUtf8(path).c_str(), L"wb"); }
// Flushes the C library's buffer and then the system's to the disk (a deferred folder's files too:
// the system has no call that only starts the write-back).
bool flushToDisk(std::FILE* f, const std::string& /*path*/) {
  if (std::fflush(f) != 0) return false;
  if (::FlushFileBuffers(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(f)))) != 0) return true;
  errno = EIO;
  return false;
}
void removeFile(const std::string& path) { ::_wremove(pathFromUtf8(path).c_str()); }
// Renames `from` over `to`; the system replaces an existing `to` in one step.
bool replaceFile(const std::string& from, const std::string& to, std::string& reason) {
  if (::MoveFileExW(pathFromUtf8(from).c_str(), pathFromUtf8(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
    return true;
  }
  reason = std::system_category().message(static_cast<int>(::GetLastError()));
  return false;
}
// A descriptor for reading `path`, or -1 (`folder` set when it names a folder).
int openForReading(const std::string& path, bool& folder) {
  std::error_code ec;
  folder = fs::is_directory(pathFromUtf8(path), ec);
  if (folder) return -1;
  return ::_wopen(pathFromUtf8(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
int statOf(int fd, StatBuffer& st) { return ::_fstat64(fd, &st); }
bool isFolder(const StatBuffer& st) { return (st.st_mode & _S_IFMT) == _S_IFDIR; }
bool isRegular(const StatBuffer& st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }
long long readSome(int fd, char* buffer, std::size_t n) { return ::_read(fd, buffer, static_cast<unsigned>(n)); }
void closeDescriptor(int fd) { ::_close(fd); }
bool canWriteIn(const fs::path& folder) { return ::_waccess(folder.c_str(), 2) == 0; }
#else
using NativeChar = char;
using StatBuffer = struct stat;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

long currentProcess() { return static_cast<long>(::getpid()); }
bool processGone(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH; }
void removeNative(const NativeChar* path) { ::unlink(path); }
std::FILE* openForWriting(const std::string& path) { return std::fopen(path.c_str(), "wb"); }
bool deferredFolder(const fs::path& folder);
// Flushes the C library's buffer and then the system's to the disk; in a deferred folder (on
// Linux) only starts the system's write-back, and syncDeferredFiles() waits for it.
bool flushToDisk(std::FILE* f, const std::string& path) {
  if (std::fflush(f) != 0) return false;
#if defined(__linux__)
  if (deferredFolder(fs::path(path).parent_path()) &&
      ::sync_file_range(::fileno(f), 0, 0, SYNC_FILE_RANGE_WRITE) == 0) {
    return true;
  }
#endif
  return ::fsync(::fileno(f)) == 0;
}
void removeFile(const std::string& path) { std::remove(path.c_str()); }
bool replaceFile(const std::string& from, const std::string& to, std::string& reason) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  reason = std::strerror(errno);
  return false;
}
int openForReading(const std::string& path, bool& folder) {
  folder = false;
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}
int statOf(int fd, StatBuffer& st) { return ::fstat(fd, &st); }
bool isFolder(const StatBuffer& st) { return S_ISDIR(st.st_mode); }
bool isRegular(const StatBuffer& st) { return S_ISREG(st.st_mode); }
long long readSome(int fd, char* buffer, std::size_t n) { return ::read(fd, buffer, n); }
void closeDescriptor(int fd) { ::close(fd); }
bool canWriteIn(const fs::path& folder) { return ::access(folder.c_str(), W_OK) == 0; }
#endif

// Temporary files being written, for the signal handler. A slot is claimed with `used` and its
// path written before `live` is set; the handler reads only live slots, with calls that are safe in
// a signal handler (unlink).
constexpr int kSlots = 16;
constexpr std::size_t kPathChars = 4096;
struct Slot {
  std::atomic<bool> used{false};
  std::atomic<bool> live{false};
  NativeChar path[kPathChars];  // the file system's own form of the name
};
Slot g_slots[kSlots];

extern "C" void removeTemporariesAndReraise(int sig) {
  for (Slot& s : g_slots) {
    if (s.live.load()) removeNative(s.path);
  }
  // Ended as the signal would have ended the process without the handler.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void installHandlers() {
#if defined(_WIN32)
  for (const int sig : kSignals) {
    // A signal the process was started to ignore stays ignored.
    const auto previous = ::signal(sig, removeTemporariesAndReraise);
    if (previous == SIG_IGN) ::signal(sig, SIG_IGN);
  }
#else
  for (const int sig : kSignals) {
    struct sigaction current{};
    if (::sigaction(sig, nullptr, &current) != 0) continue;
    // A signal the process was started to ignore (nohup) stays ignored.
    if (current.sa_handler == SIG_IGN) continue;
    struct sigaction action{};
    action.sa_handler = removeTemporariesAndReraise;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
  }
  // Past the file size limit a write then fails (EFBIG) instead of ending the process, and the
  // writer removes its temporary file and says why.
  ::signal(SIGXFSZ, SIG_IGN);
#endif
}

// Registers `path` for removal on a signal for the holder's lifetime; a path too long for a slot,
// or no free slot, is simply not registered.
class Registered {
 public:
  explicit Registered(const std::string& path) {
    removeTemporariesOnSignals();
    const fs::path::string_type native = pathFromUtf8(path).native();
    if (native.size() >= kPathChars) return;
    for (Slot& s : g_slots) {
      bool expected = false;
      if (s.used.compare_exchange_strong(expected, true)) {
        std::memcpy(s.path, native.c_str(), (native.size() + 1) * sizeof(NativeChar));
        s.live.store(true);
        slot_ = &s;
        return;
      }
    }
  }
  ~Registered() {
    if (slot_ == nullptr) return;
    slot_->live.store(false);
    slot_->used.store(false);
  }
  Registered(const Registered&) = delete;
  Registered& operator=(const Registered&) = delete;

 private:
  Slot* slot_ = nullptr;
};

// Runs work(i) for every i below `count`, on up to `threads` threads at once (the calling one
// among them).
template <typename Work>
void onThreads(std::size_t count, int threads, const Work& work) {
  std::atomic<std::size_t> next{0};
  const auto take = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) work(i);
  };
  std::vector<std::thread> helpers;
  try {
    for (int t = 1; t < std::min<int>(threads, static_cast<int>(count)); ++t) helpers.emplace_back(take);
  } catch (const std::system_error&) {
    // No further thread could be started: the ones running take what is left.
  }
  take();
  for (std::thread& h : helpers) h.join();
}

// The folders whose files leave their sync to syncDeferredFiles().
std::mutex g_deferredMutex;
std::vector<fs::path> g_deferred;

[[maybe_unused]] bool deferredFolder(const fs::path& folder) {
  const fs::path normal = folder.lexically_normal();
  const std::lock_guard<std::mutex> lock(g_deferredMutex);
  return std::find(g_deferred.begin(), g_deferred.end(), normal) != g_deferred.end();
}

// Removes "<name>.partial-<pid>" files beside `target` whose process is no longer running.
void removeLeftovers(const fs::path& target) {
  std::error_code ec;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string prefix = utf8FromPath(target.filename()) + ".partial-";
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (leftByEndedProcess(utf8FromPath(it->path().filename()), prefix)) fs::remove(it->path(), ec);
  }
}

}  // namespace

bool deferSyncsIn(const std::filesystem::path& folder) {
#if defined(__linux__)
  const std::lock_guard<std::mutex> lock(g_deferredMutex);
  g_deferred.push_back(folder.lexically_normal());
  return true;
#else
  (void)folder;
  return false;
#endif
}

void endDeferredSyncsIn(const std::filesystem::path& folder) {
  const std::lock_guard<std::mutex> lock(g_deferredMutex);
  const auto found = std::find(g_deferred.begin(), g_deferred.end(), folder.lexically_normal());
  if (found != g_deferred.end()) g_deferred.erase(found);
}

std::string syncDeferredFiles(const std::vector<std::filesystem::path>& files, int threads) {
#if defined(__linux__)
  std::vector<std::string> errors(files.size());
  onThreads(files.size(), threads, [&](std::size_t i) {
    const int fd = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) errors[i] = utf8FromPath(files[i]) + ": writing failed (" + std::strerror(errno) + ")";
    if (fd >= 0) ::close(fd);
  });
  for (const std::string& e : errors) {
    if (!e.empty()) return e;
  }
#else
  (void)files;
  (void)threads;
#endif
  return {};
}

void removeFiles(const std::vector<std::filesystem::path>& files, int threads) {
  onThreads(files.size(), threads, [&files](std::size_t i) {
    std::error_code ec;
    fs::remove(files[i], ec);
  });
}

bool leftByEndedProcess(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string digits = name.substr(prefix.size());
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const long pid = std::stol(digits);
  return pid != currentProcess() && processGone(pid);
}

bool renameOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string& reason) {
  return replaceFile(utf8FromPath(from), utf8FromPath(to), reason);
}

// The file a write of `path` replaces: `path` itself, or what its chain of symbolic links ends at.
std::filesystem::path writeTarget(const std::string& path) {
  fs::path p = pathFromUtf8(path);
  std::error_code ec;
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
    const fs::path next = fs::read_symlink(p, ec);
    if (ec) break;
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  return p;
}

void removeTemporariesOnSignals() {
  static std::once_flag once;
  std::call_once(once, installHandlers);
}

std::string writeFileAtomically(const std::string& path, const std::string& bytes) {
  const fs::path target = writeTarget(path);
  removeLeftovers(target);
  const std::string temporary = utf8FromPath(target) + ".partial-" + std::to_string(currentProcess());
  const Registered registered(temporary);
  std::FILE* f = openForWriting(temporary);
  if (f == nullptr) return path + ": cannot write (" + std::strerror(errno) + ")";
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool flushed = flushToDisk(f, temporary);
  const int writeErrno = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !flushed || !closed) {
    removeFile(temporary);
    return path + ": writing failed (" + std::strerror(writeErrno) + ")";
  }
  std::string reason;
  if (!replaceFile(temporary, utf8FromPath(target), reason)) {
    removeFile(temporary);
    return path + ": cannot replace (" + reason + ")";
  }
  return {};
}

// Defined here so that the header needs only a forward declaration and Registered can stay private
// to this file.
struct AtomicFileWriter::Registration {
  explicit Registration(const std::string& temporary) : registered(temporary) {}
  Registered registered;
};

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path) {
  const fs::path target = writeTarget(path);
  removeLeftovers(target);
  target_ = utf8FromPath(target);
  temporary_ = target_ + ".partial-" + std::to_string(currentProcess());
  registration_ = std::make_unique<Registration>(temporary_);
  file_ = openForWriting(temporary_);
  if (file_ == nullptr) error_ = path + ": cannot write (" + std::strerror(errno) + ")";
}

AtomicFileWriter::~AtomicFileWriter() {
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_) removeFile(temporary_);
}

bool AtomicFileWriter::finish(bool writesOk) {
  if (file_ == nullptr) return false;
  const int earlier = errno;
  const bool flushed = flushToDisk(file_, temporary_);
  const int writeErrno = !writesOk ? earlier : errno;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!writesOk || !flushed || !closed) {
    error_ = path_ + ": writing failed (" + std::strerror(writeErrno) + ")";
    return false;
  }
  return true;
}

bool AtomicFileWriter::commit() {
  std::string reason;
  if (!replaceFile(temporary_, target_, reason)) {
    error_ = path_ + ": cannot replace (" + reason + ")";
    return false;
  }
  committed_ = true;
  return true;
}

bool readFile(const std::string& path, std::string& bytes, std::string& error, std::uint64_t maxBytes) {
  bool folder = false;
  const int fd = openForReading(path, folder);
  if (folder) {
    error = path + ": is a folder, not a file";
    return false;
  }
  if (fd < 0) {
    error = path + ": cannot open (" + std::strerror(errno) + ")";
    return false;
  }
  StatBuffer st{};
  const bool known = statOf(fd, st) == 0;
  if (known && isFolder(st)) {
    closeDescriptor(fd);
    error = path + ": is a folder, not a file";
    return false;
  }
  const bool regular = known && isRegular(st);
  if (regular && static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    closeDescriptor(fd);
    error = path + ": the file holds " + std::to_string(st.st_size) + " bytes, more than the " +
            std::to_string(maxBytes) + " this host reads";
    return false;
  }
  std::string out;
  if (regular) out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const long long n = readSome(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = path + ": cannot read (" + std::strerror(errno) + ")";
      closeDescriptor(fd);
      return false;
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
      closeDescriptor(fd);
      error = path + ": more than the " + std::to_string(maxBytes) + " bytes this host reads";
      return false;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  closeDescriptor(fd);
  bytes = std::move(out);
  return true;
}

std::string checkWritableTarget(const std::string& path) {
  const fs::path target = writeTarget(path);
  std::error_code ec;
  if (fs::is_directory(target, ec)) return path + ": is a folder; give a file name to write";
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  if (!fs::is_directory(folder, ec)) return path + ": the folder " + utf8FromPath(folder) + " does not exist";
  if (!canWriteIn(folder)) return path + ": cannot write in " + utf8FromPath(folder);
  return {};
}

std::string makeTemporaryFolder(const std::string& stem, std::string& error) {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) {
    error = "no temporary folder (" + ec.message() + ")";
    return {};
  }
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::mt19937 random(device() ^ static_cast<unsigned>(currentProcess()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem + "-";
    for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    const fs::path folder = base / pathFromUtf8(name);
    // create_directory is false for a folder that is there already: another name is tried.
    if (fs::create_directory(folder, ec)) return utf8FromPath(folder);
    if (ec) break;
  }
  error = "cannot make a folder in " + utf8FromPath(base) + (ec ? " (" + ec.message() + ")" : std::string());
  return {};
}

}  // namespace standin::util
