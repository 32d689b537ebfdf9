// Small file helpers that know nothing of the rest of the host.
//
// Writes go to a temporary file beside the target, named "<target>.partial-<pid>", which is renamed
// over the target once it is whole (on Windows with MoveFileExW, which replaces in one step). The
// process removes its temporaries when it is ended by a signal it can catch (interrupt, terminate,
// hang-up, quit; on Windows interrupt, terminate and Ctrl-Break), a write past the file size limit
// fails with a message instead of ending the process, and a later write of the same target removes
// temporaries that processes no longer running left beside it. Paths are UTF-8 (utf8_path.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace standin::util {

// The most a scene file (or any other file read whole through readFile) may hold by default.
constexpr std::uint64_t kMaxReadBytes = std::uint64_t{256} << 20;

// Writes `bytes` to `path` whole or not at all: a temporary file in the same folder, flushed, then
// renamed over `path`. A symbolic link at `path` is kept, and the file it points to replaced.
// Returns an empty string on success, else a message naming the file.
std::string writeFileAtomically(const std::string& path, const std::string& bytes);

// The streaming form of writeFileAtomically, for files too large to build in memory first: the
// same temporary file, links kept, leftovers cleared and removal on signals. Write through file(),
// then finish() (flush, sync, close) and commit() (the rename). Dropped before commit(), it removes
// its temporary file and the target stays as it was.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::string& path);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  std::FILE* file() const { return file_; }  // null when the temporary file could not be made
  const std::string& error() const { return error_; }
  // False with error() when a write failed (`writesOk` false: the caller's own writes failed).
  bool finish(bool writesOk = true);
  bool commit();

 private:
  struct Registration;
  std::string path_, target_, temporary_, error_;
  std::unique_ptr<Registration> registration_;
  std::FILE* file_ = nullptr;
  bool committed_ = false;
};

// Files that writeFileAtomically and AtomicFileWriter write into `folder` from now on are handed to
// the system with their write-back started but not waited for; whoever deferred the folder waits
// with syncDeferredFiles() before it relies on them (StagedOutput, before it puts its files in
// place), so that the many files of one output wait for the disk together, not each in turn on
// the thread that wrote it. False where the system cannot start a write-back alone: there every
// write syncs as before. [any thread]
bool deferSyncsIn(const std::filesystem::path& folder);
void endDeferredSyncsIn(const std::filesystem::path& folder);

// Waits until each of `files` (written into a deferred folder) is on the disk, on up to `threads`
// threads at once. Empty on success, else a message naming a file that failed. Where nothing is
// deferred, nothing is left to wait for.
std::string syncDeferredFiles(const std::vector<std::filesystem::path>& files, int threads);

// Removes each of `files` (a folder's files, not folders), on up to `threads` threads at once:
// the last link to a large file frees its blocks before the removal returns, and files on one disk
// free theirs side by side. What cannot be removed is left.
void removeFiles(const std::vector<std::filesystem::path>& files, int threads);

// Reads a whole file of at most `maxBytes`. False with a message naming the file when it cannot
// be read, is a folder, or holds more (a device such as /dev/zero is read only that far).
bool readFile(const std::string& path, std::string& bytes, std::string& error,
              std::uint64_t maxBytes = kMaxReadBytes);

// Empty when `path` can be the target of writeFileAtomically as far as can be told before the
// work that makes the bytes: not a folder, in a folder that exists. Else a message naming it.
std::string checkWritableTarget(const std::string& path);

// Makes a new, empty folder named "<stem>-<six random characters>" in the system's temporary
// folder; its UTF-8 path, or empty with a message in `error`.
std::string makeTemporaryFolder(const std::string& stem, std::string& error);

// The file a write of `path` (UTF-8) replaces: `path` itself, or what its chain of symbolic links
// ends at.
std::filesystem::path writeTarget(const std::string& path);

// Renames `from` over `to` in one step, replacing a file there (on Windows too, where a plain
// rename refuses to). False with the system's reason when it cannot.
bool renameOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string& reason);

// True when `name` is `prefix` followed by the id of a process that is no longer running: a file
// such a process left behind (never one of this process's own).
bool leftByEndedProcess(const std::string& name, const std::string& prefix);

// Installs the handlers that remove this process's temporary files on a caught signal (done by
// the first write as well; a program calls it early to be sure).
void removeTemporariesOnSignals();

}  // namespace standin::util
