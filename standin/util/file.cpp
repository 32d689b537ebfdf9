#include "standin/util/file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace standin::util {

bool leftByEndedProcess(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string digits = name.substr(prefix.size());
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const auto pid = static_cast<pid_t>(std::stol(digits));
  return pid != ::getpid() && ::kill(pid, 0) == -1 && errno == ESRCH;
}

namespace {

namespace fs = std::filesystem;

// Temporary files being written, for the signal handler. A slot is claimed with `used` and its
// path written before `live` is set; the handler reads only live slots, with calls that are safe in
// a signal handler (unlink).
constexpr int kSlots = 16;
constexpr std::size_t kPathBytes = 4096;
struct Slot {
  std::atomic<bool> used{false};
  std::atomic<bool> live{false};
  char path[kPathBytes];
};
Slot g_slots[kSlots];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void removeTemporariesAndReraise(int sig) {
  for (Slot& s : g_slots) {
    if (s.live.load()) ::unlink(s.path);
  }
  // Ended as the signal would have ended the process without the handler.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void installHandlers() {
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
}

// Registers `path` for removal on a signal for the holder's lifetime; a path too long for a slot,
// or no free slot, is simply not registered.
class Registered {
 public:
  explicit Registered(const std::string& path) {
    removeTemporariesOnSignals();
    if (path.size() >= kPathBytes) return;
    for (Slot& s : g_slots) {
      bool expected = false;
      if (s.used.compare_exchange_strong(expected, true)) {
        std::memcpy(s.path, path.c_str(), path.size() + 1);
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

// Removes "<name>.partial-<pid>" files beside `target` whose process is no longer running.
void removeLeftovers(const fs::path& target) {
  std::error_code ec;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string prefix = target.filename().string() + ".partial-";
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (leftByEndedProcess(it->path().filename().string(), prefix)) fs::remove(it->path(), ec);
  }
}

}  // namespace

// The file a write of `path` replaces: `path` itself, or what its chain of symbolic links ends at.
std::filesystem::path writeTarget(const std::string& path) {
  fs::path p(path);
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
  const std::string temporary = target.string() + ".partial-" + std::to_string(::getpid());
  const Registered registered(temporary);
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (f == nullptr) return path + ": cannot write (" + std::strerror(errno) + ")";
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool flushed = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
  const int writeErrno = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !flushed || !closed) {
    std::remove(temporary.c_str());
    return path + ": writing failed (" + std::strerror(writeErrno) + ")";
  }
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    std::remove(temporary.c_str());
    return path + ": cannot replace (" + reason + ")";
  }
  return {};
}

struct AtomicFileWriter::Registration {
  explicit Registration(const std::string& temporary) : registered(temporary) {}
  Registered registered;
};

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path) {
  const fs::path target = writeTarget(path);
  removeLeftovers(target);
  target_ = target.string();
  temporary_ = target_ + ".partial-" + std::to_string(::getpid());
  registration_ = std::make_unique<Registration>(temporary_);
  file_ = std::fopen(temporary_.c_str(), "wb");
  if (file_ == nullptr) error_ = path + ": cannot write (" + std::strerror(errno) + ")";
}

AtomicFileWriter::~AtomicFileWriter() {
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_) std::remove(temporary_.c_str());
}

bool AtomicFileWriter::finish(bool writesOk) {
  if (file_ == nullptr) return false;
  const int earlier = errno;
  const bool flushed = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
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
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error_ = path_ + ": cannot replace (" + std::strerror(errno) + ")";
    return false;
  }
  committed_ = true;
  return true;
}

bool readFile(const std::string& path, std::string& bytes, std::string& error, std::uint64_t maxBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": cannot open (" + std::strerror(errno) + ")";
    return false;
  }
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    error = path + ": is a folder, not a file";
    return false;
  }
  if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    error = path + ": the file holds " + std::to_string(st.st_size) + " bytes, more than the " +
            std::to_string(maxBytes) + " this host reads";
    return false;
  }
  std::string out;
  if (S_ISREG(st.st_mode)) out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = path + ": cannot read (" + std::strerror(errno) + ")";
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
      ::close(fd);
      error = path + ": more than the " + std::to_string(maxBytes) + " bytes this host reads";
      return false;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  bytes = std::move(out);
  return true;
}

std::string checkWritableTarget(const std::string& path) {
  const fs::path target = writeTarget(path);
  std::error_code ec;
  if (fs::is_directory(target, ec)) return path + ": is a folder; give a file name to write";
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  if (!fs::is_directory(folder, ec)) return path + ": the folder " + folder.string() + " does not exist";
  if (::access(folder.c_str(), W_OK) != 0) return path + ": cannot write in " + folder.string();
  return {};
}

}  // namespace standin::util
