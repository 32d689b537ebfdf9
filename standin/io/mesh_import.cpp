// Mesh import in the host's process: what it checks itself, and the reading process.
//
// The file is checked first where it costs nothing to check: that it exists, is no folder, is not
// empty or larger than kMaxMeshFileBytes, and that its header's counts fit in its size
// (checkMeshHeader). Then the mesh library reads it in a child process (fork), whose address space
// may grow by no more than the memory budget and which is stopped after a time that grows with the
// file's size. The child writes its reply (mesh_read.h) into a pipe and ends; the host reads the
// reply, bounded by the budget, while it waits. A crash of the library, a hang, an exhausted
// allocation or a reply that is not well-formed becomes one message naming the file, and the
// host's heap never sees the library's reading: a broken file can corrupt only the child's copy.
//
// Then, in the host's process: the joined mesh's identical points are welded
// (geometry::weldIdenticalPoints), and importMeshToHost converts it into host space.
#include "standin/io/mesh_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "standin/geometry/normals.h"
#include "standin/io/mesh_bounds.h"
#include "standin/io/mesh_read.h"
#include "standin/util/memory.h"
#include "standin/util/printable.h"

namespace standin::io {

using geometry::Mesh;

namespace detail {
namespace {

constexpr char kReplyMagic[4] = {'K', 'V', 'M', 'R'};
constexpr std::uint8_t kMeshReply = 1;
constexpr std::uint8_t kProblemReply = 2;
constexpr std::size_t kMeshHead = 5 + 8 + 8 + 8;  // magic, kind, unit, point count, polygon count
constexpr std::size_t kProblemHead = 5 + 4;       // magic, kind, length
constexpr std::size_t kMaxProblemBytes = 4096;
static_assert(sizeof(Vec3) == 24 && sizeof(geometry::Polygon) == 16, "the reply's layout is the mesh's");

template <typename T>
void put(std::string& bytes, const T& value) {
  bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}
template <typename T>
T take(std::string_view bytes, std::size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

}  // namespace

void encodeMeshReply(const FileMesh& file, std::string& bytes) {
  const Mesh& mesh = file.mesh;
  bytes.reserve(bytes.size() + kMeshHead + 24 * mesh.points.size() + 16 * mesh.polygons.size());
  bytes.append(kReplyMagic, 4);
  put(bytes, kMeshReply);
  put(bytes, file.centimetresPerUnit);
  put(bytes, static_cast<std::uint64_t>(mesh.points.size()));
  put(bytes, static_cast<std::uint64_t>(mesh.polygons.size()));
  // Points as x y z doubles and polygons as four int32 corners: the layouts of Vec3 and Polygon.
  if (!mesh.points.empty()) bytes.append(reinterpret_cast<const char*>(mesh.points.data()), 24 * mesh.points.size());
  if (!mesh.polygons.empty()) {
    bytes.append(reinterpret_cast<const char*>(mesh.polygons.data()), 16 * mesh.polygons.size());
  }
}

void encodeProblemReply(std::string_view problem, std::string& bytes) {
  const std::string_view text = problem.substr(0, kMaxProblemBytes);
  bytes.append(kReplyMagic, 4);
  put(bytes, kProblemReply);
  put(bytes, static_cast<std::uint32_t>(text.size()));
  bytes.append(text);
}

std::string decodeReply(std::string_view bytes, FileMesh& out) {
  if (bytes.size() < 5 || std::memcmp(bytes.data(), kReplyMagic, 4) != 0) return "the mesh reader's reply is broken";
  const auto kind = static_cast<std::uint8_t>(bytes[4]);
  if (kind == kProblemReply) {
    if (bytes.size() < kProblemHead) return "the mesh reader's reply is broken";
    const auto length = take<std::uint32_t>(bytes, 5);
    if (length == 0 || length > kMaxProblemBytes || bytes.size() - kProblemHead != length) {
      return "the mesh reader's reply is broken";
    }
    // The text is the library's: spelled so that it stays one printable line.
    return util::printable(bytes.substr(kProblemHead));
  }
  if (kind != kMeshReply || bytes.size() < kMeshHead) return "the mesh reader's reply is broken";
  const auto unit = take<double>(bytes, 5);
  const auto points = take<std::uint64_t>(bytes, 13);
  const auto polygons = take<std::uint64_t>(bytes, 21);
  const std::uint64_t body = bytes.size() - kMeshHead;
  if (!(unit == 0.0 || (std::isfinite(unit) && unit > 0.0)) || points > body / 24 || polygons > body / 16 ||
      points * 24 + polygons * 16 != body || points > static_cast<std::uint64_t>(INT32_MAX)) {
    return "the mesh reader's reply is broken";
  }
  Mesh mesh;
  mesh.points.resize(static_cast<std::size_t>(points));
  mesh.polygons.resize(static_cast<std::size_t>(polygons));
  // (An empty array has no storage to copy into: a mesh of points only is a well-formed reply.)
  if (points > 0) std::memcpy(mesh.points.data(), bytes.data() + kMeshHead, 24 * mesh.points.size());
  if (polygons > 0) {
    std::memcpy(mesh.polygons.data(), bytes.data() + kMeshHead + 24 * mesh.points.size(), 16 * mesh.polygons.size());
  }
  for (const Vec3& p : mesh.points) {
    if (!isFinite(p)) return "the mesh reader's reply is broken (a point is not finite)";
  }
  for (const geometry::Polygon& p : mesh.polygons) {
    for (const std::int32_t corner : {p.a, p.b, p.c, p.d}) {
      if (corner < 0 || static_cast<std::uint64_t>(corner) >= points) {
        return "the mesh reader's reply is broken (a polygon refers to a point that is not there)";
      }
    }
  }
  out.mesh = std::move(mesh);
  out.centimetresPerUnit = unit;
  return {};
}

}  // namespace detail

namespace {

// The reading process's exit status when an allocation failed (its address space is capped).
constexpr int kOutOfMemoryExit = 97;

// How long the reading process may take: 30 s, and one more per 8 MiB of file (a 1 GiB file gets
// about 2.5 minutes; the library reads text formats at tens of MiB per second).
// KORVELIN_MESH_READ_SECONDS, a whole number of seconds from 1 to 86400, sets it instead.
int readSecondsFor(std::uint64_t fileBytes) {
  if (const char* text = std::getenv("KORVELIN_MESH_READ_SECONDS"); text != nullptr) {
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && seconds >= 1 && seconds <= 86400) return static_cast<int>(seconds);
  }
  return 30 + static_cast<int>(fileBytes / (8u << 20));
}

std::string budgetText() { return util::formatByteCount(static_cast<double>(util::memoryBudget())); }

#if !defined(_WIN32)
bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The reading process: reads `path` with `reader` and writes the reply to `fd`. Never returns.
[[noreturn]] void readInChild(const std::string& path, detail::MeshReader reader, int fd, pid_t parent) {
#ifdef __linux__
  // Ended with the host, whatever ends the host.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(1);
#else
  (void)parent;
#endif
  // The host's handlers (which remove its temporary files) are not this process's to run, and
  // nothing the library prints may reach the host's terminal.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::signal(sig, SIG_DFL);
  if (const int null = ::open("/dev/null", O_RDWR); null >= 0) {
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
  }
  const struct rlimit noCore {0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  util::capAddressSpaceGrowth(util::memoryBudget());

  std::string reply;
  try {
    detail::FileMesh mesh;
    const std::string problem = reader(path, mesh);
    if (problem.empty()) {
      detail::encodeMeshReply(mesh, reply);
    } else {
      detail::encodeProblemReply(problem, reply);
    }
  } catch (const std::bad_alloc&) {
    ::_exit(kOutOfMemoryExit);
  } catch (const std::exception& e) {
    reply.clear();
    detail::encodeProblemReply(std::string("the mesh library failed (") + e.what() + ")", reply);
  } catch (...) {
    reply.clear();
    detail::encodeProblemReply("the mesh library failed", reply);
  }
  ::_exit(writeAll(fd, reply) ? 0 : 1);
}

#endif

}  // namespace

namespace detail {

#if defined(_WIN32)
// Windows has no fork, and the Windows stand-in host is built without the mesh library (Debian builds
// it for Linux only), so its reader only answers that: it runs in this process.
std::string readInChildProcess(const std::string& path, MeshReader reader, int, FileMesh& out) {
  try {
    return reader(path, out);
  } catch (const std::bad_alloc&) {
    return "reading the file needs more than the memory budget of " + budgetText() + " (--memory-budget)";
  } catch (const std::exception& e) {
    return std::string("the mesh library failed (") + e.what() + ")";
  }
}
#else
std::string readInChildProcess(const std::string& path, MeshReader reader, int seconds, FileMesh& out) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::string("cannot start the mesh reader (") + std::strerror(errno) + ")";
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    const int e = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return std::string("cannot start the mesh reader (") + std::strerror(e) + ")";
  }
  if (child == 0) {
    ::close(fds[0]);
    readInChild(path, reader, fds[1], parent);
  }
  ::close(fds[1]);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  const std::uint64_t budget = util::memoryBudget();
  std::string reply;
  bool late = false, large = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      late = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) continue;
    char block[1 << 16];
    const ssize_t n = ::read(fds[0], block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (reply.size() + static_cast<std::size_t>(n) > budget) {
      large = true;
      break;
    }
    reply.append(block, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  if (late || large) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (late) return "reading the file took longer than " + std::to_string(seconds) + " s (the mesh reader was stopped)";
  if (large || (WIFEXITED(status) && WEXITSTATUS(status) == kOutOfMemoryExit)) {
    std::string problem = "reading the file needs more than the memory budget of " + budgetText() + " (--memory-budget)";
    util::noteBudgetRefusal(problem);  // a resource, not a broken file: the command says so by its exit code
    return problem;
  }
  if (WIFSIGNALED(status)) {
    return std::string("the mesh reader crashed on the file (") + ::strsignal(WTERMSIG(status)) + ")";
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "the mesh reader failed on the file (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  }
  return decodeReply(reply, out);
}
#endif

}  // namespace detail

namespace {

// importMesh's work: the file's mesh, joined and welded, in its own space, and the unit it says.
bool importFileMesh(const std::string& path, detail::FileMesh& file, std::string& error) {
  // The library's messages for files it cannot open are vague; say which and why first.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    error = path + ": cannot open (" + std::strerror(errno) + ")";
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    error = path + ": cannot open (it is a folder)";
    return false;
  }
  // A pipe or a device would block the open or never end.
  if (!S_ISREG(info.st_mode)) {
    error = path + ": cannot read (it is not a regular file)";
    return false;
  }
  if (std::FILE* f = std::fopen(path.c_str(), "rb"); f != nullptr) {
    std::fclose(f);
  } else {
    error = path + ": cannot open (" + std::strerror(errno) + ")";
    return false;
  }
  if (info.st_size == 0) {
    error = path + ": cannot read (the file is empty)";
    return false;
  }
  if (static_cast<std::uint64_t>(info.st_size) > kMaxMeshFileBytes) {
    error = path + ": the file holds " + std::to_string(info.st_size) + " bytes, more than the " +
            std::to_string(kMaxMeshFileBytes) + " this host imports";
    return false;
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (std::string problem = checkMeshHeader(path, size); !problem.empty()) {
    error = path + ": " + problem;
    return false;
  }
  if (std::string problem = detail::readInChildProcess(path, detail::readMeshWithLibrary, readSecondsFor(size), file);
      !problem.empty()) {
    error = path + ": " + problem;
    return false;
  }
  Mesh& joined = file.mesh;
  if (joined.polygons.empty()) {
    error = path + ": no polygons in the file (only points or lines)";
    return false;
  }
  geometry::weldIdenticalPoints(joined);
  if (joined.polygons.empty()) {
    error = path + ": every polygon in the file is degenerate";
    return false;
  }
  if (std::string invalid = geometry::validate(joined); !invalid.empty()) {
    error = path + ": " + invalid;  // not expected after the checks above; reported, not asserted
    return false;
  }
  return true;
}

}  // namespace

namespace {
std::atomic<LengthUnit> g_meshFileUnits{LengthUnit::Metre};
}  // namespace

LengthUnit meshFileUnits() { return g_meshFileUnits.load(std::memory_order_relaxed); }
void setMeshFileUnits(LengthUnit units) { g_meshFileUnits.store(units, std::memory_order_relaxed); }

bool importMesh(const std::string& path, Mesh& mesh, std::string& error) {
  detail::FileMesh file;
  if (!importFileMesh(path, file, error)) return false;
  mesh = std::move(file.mesh);
  return true;
}

bool importMeshToHost(const std::string& path, LengthUnit units, Mesh& mesh, std::string& error) {
  detail::FileMesh file;
  if (!importFileMesh(path, file, error)) return false;
  const FileSpace space = fileSpaceForImport(path, units, file.centimetresPerUnit);
  Mesh& m = file.mesh;
  for (Vec3& p : m.points) {
    p = space.hostPoint(p);
    if (!isFinite(p)) {
      error = path + ": a point is beyond what the host holds once in centimetres";
      return false;
    }
  }
  for (geometry::Polygon& p : m.polygons) p = hostPolygon(p);
  mesh = std::move(m);
  return true;
}

}  // namespace standin::io
