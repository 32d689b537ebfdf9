#include "standin/cli/staged_output.h"

#include "standin/util/file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

namespace standin::cli {
namespace {

namespace fs = std::filesystem;

// Removes the "<name>.partial-<pid>" temporaries that processes no longer running left beside
// each of `replaced`, as a single write of it does; each folder is read once.
void removeTemporariesLeftBeside(const std::vector<fs::path>& replaced) {
  std::map<fs::path, std::set<std::string>> names;  // folder -> the file names replaced in it
  for (const fs::path& r : replaced) {
    names[r.has_parent_path() ? r.parent_path() : fs::path(".")].insert(r.filename().string());
  }
  const std::string marker = ".partial-";
  for (const auto& [folder, inFolder] : names) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      const std::size_t at = name.rfind(marker);
      if (at == std::string::npos || inFolder.count(name.substr(0, at)) == 0) continue;
      std::error_code ignored;
      if (util::leftByEndedProcess(name, name.substr(0, at + marker.size()))) fs::remove(it->path(), ignored);
    }
  }
}

// Removes the staging folders beside which processes no longer running left in `folder`.
void removeLeftovers(const fs::path& folder) {
  const std::string prefix = ".korvelin-staging-";
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    if (util::leftByEndedProcess(it->path().filename().string(), prefix)) fs::remove_all(it->path(), ignored);
  }
}

// The rename of a commit that is made to fail, from KORVELIN_FAIL_COMMIT (0: none).
long failingRename() {
  const char* text = std::getenv("KORVELIN_FAIL_COMMIT");
  if (text == nullptr) return 0;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && n > 0 ? n : 0;
}

}  // namespace

StagedOutput::~StagedOutput() { removeStaging(); }

std::string StagedOutput::stagingPath(const std::string& target, std::string& error) {
  const fs::path path(target);
  const std::string folder = path.has_parent_path() ? path.parent_path().string() : std::string(".");
  const std::lock_guard<std::mutex> lock(mutex_);
  auto found = byTarget_.find(folder);
  if (found == byTarget_.end()) {
    const fs::path staging = fs::path(folder) / (".korvelin-staging-" + std::to_string(::getpid()));
    removeLeftovers(folder);
    std::error_code ec;
    fs::remove_all(staging, ec);  // one of this process's id is a leftover of an earlier process
    if (!fs::create_directory(staging, ec) || ec) {
      error = target + ": cannot write in " + folder + " (" + (ec ? ec.message() : std::string("exists")) + ")";
      return "";
    }
    folders_.push_back({staging.string(), folder, util::deferSyncsIn(staging)});
    found = byTarget_.emplace(folder, folders_.size() - 1).first;
  }
  return (fs::path(folders_[found->second].staging) / path.filename()).string();
}

std::string StagedOutput::userMessage(std::string text) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (const Folder& f : folders_) {
    const std::string from = f.staging + "/";
    const std::string to = f.target == "." ? std::string() : f.target + "/";
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

std::string StagedOutput::commit() {
  struct Move {
    fs::path staged, target, replaced, backup;
    bool deferred = false;  // its sync is left to this commit
    bool existed = false, moved = false;
  };
  std::vector<Move> moves;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const Folder& f : folders_) {
      std::set<std::string> names;
      std::error_code ec;
      for (fs::directory_iterator it(f.staging, ec), end; !ec && it != end; it.increment(ec)) {
        names.insert(it->path().filename().string());
      }
      for (const std::string& name : names) {
        Move m;
        m.staged = fs::path(f.staging) / name;
        m.target = f.target == "." ? fs::path(name) : fs::path(f.target) / name;  // as the user named it
        m.replaced = util::writeTarget(m.target.string());
        m.deferred = f.deferred;
        moves.push_back(std::move(m));
      }
    }
  }

  // The files wait for the disk together, before any is put in place.
  constexpr int kSyncThreads = 8;
  std::vector<fs::path> unsynced;
  for (const Move& m : moves) {
    if (m.deferred) unsynced.push_back(m.staged);
  }
  if (const std::string e = util::syncDeferredFiles(unsynced, kSyncThreads); !e.empty()) {
    const std::string message = userMessage(e) + "; none of the files was written";
    removeStaging();
    return message;
  }

  // A hard link to each file about to be replaced, so that a failure can put it back.
  int index = 0;
  for (Move& m : moves) {
    std::error_code ec;
    m.existed = fs::exists(fs::symlink_status(m.replaced, ec));
    if (m.existed) {
      m.backup = m.staged.parent_path() / (".previous-" + std::to_string(index++));
      fs::create_hard_link(m.replaced, m.backup, ec);
      if (ec) m.backup.clear();
    }
  }

  const long failAt = failingRename();
  std::string error;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    Move& m = moves[i];
    const bool injected = failAt > 0 && static_cast<long>(i + 1) == failAt;
    std::string reason;
    if (injected || !util::renameOver(m.staged, m.replaced, reason)) {
      error = m.target.string() + ": cannot replace (" + (injected ? std::strerror(EIO) : reason) + ")";
      break;
    }
    m.moved = true;
  }
  if (!error.empty()) {
    bool restored = true;
    for (Move& m : moves) {
      if (!m.moved) continue;
      if (!m.existed) {
        std::error_code ec;
        fs::remove(m.replaced, ec);
        restored = restored && !ec;
      } else if (!m.backup.empty()) {
        std::string reason;
        restored = util::renameOver(m.backup, m.replaced, reason) && restored;
      } else {
        restored = false;
      }
    }
    error += restored ? "; none of the files was written" : "; some files could not be put back as they were";
  }
  if (error.empty()) {
    std::vector<fs::path> replaced;
    for (const Move& m : moves) replaced.push_back(m.replaced);
    removeTemporariesLeftBeside(replaced);
  }
  removeStaging();
  return error;
}

void StagedOutput::removeStaging() {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (const Folder& f : folders_) {
    // Its files first, side by side: after a commit over earlier files they hold the only links
    // to those files' data (the backups), and freeing it one file after another is slow.
    constexpr int kRemoveThreads = 8;
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(f.staging, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_regular_file(ec)) files.push_back(it->path());
    }
    util::removeFiles(files, kRemoveThreads);
    fs::remove_all(f.staging, ec);
    if (f.deferred) util::endDeferredSyncsIn(f.staging);
  }
  folders_.clear();
  byTarget_.clear();
}

}  // namespace standin::cli
