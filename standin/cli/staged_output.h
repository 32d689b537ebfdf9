// Files of one output written together or not at all: a mesh with its levels of detail and its
// hull, a batch's meshes with its contact sheet and index.
//
// Each file is first written whole into a hidden staging folder beside its target (the same
// folder, so the same file system, so a rename puts it in place), by any writer: the writer may
// add files of its own beside it (an OBJ's .mtl), and those go with it. commit() then renames
// every staged file over its target (folder by folder, by name). The staged files are not synced
// as they are written (util::deferSyncsIn): commit() syncs them all at once, on several threads,
// before the first rename, and a file that cannot be synced fails the commit with nothing
// renamed. When a rename fails, the
// targets already renamed are put back as they were (a file it replaced comes back from a hard
// link made just before; a file that was not there is removed), and the message says so. Dropped
// before commit(), the staging folders and everything in them are removed, and no target is
// touched. Staging folders that a process no longer running left behind are removed when the
// folder beside them is next staged into.
//
// A symbolic link at a target is kept: the file it points to is replaced, as a single write
// replaces it.
//
// For tests of the failure path: with KORVELIN_FAIL_COMMIT=N in the environment, the N-th rename
// of a commit fails as a rename would (an input/output error), after the ones before it.
//
// Threads: stagingPath() may be called from several threads at once; commit() from one.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace standin::cli {

class StagedOutput {
 public:
  StagedOutput() = default;
  ~StagedOutput();
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  // Where to write `target` now: a path of the same file name in the staging folder beside it
  // (made on first use). Empty with `error` when that folder cannot be made.
  std::string stagingPath(const std::string& target, std::string& error);

  // A writer's message with the staging folders' paths turned back into the targets' folders.
  std::string userMessage(std::string text) const;

  // Puts every staged file in place; "" on success, else the message (nothing of the output is
  // left changed then, as far as the file system allows). The staging folders are removed either
  // way.
  std::string commit();

 private:
  struct Folder {
    std::string staging;  // the hidden folder
    std::string target;   // the folder it stands beside
    bool deferred = false;  // its files' syncs are left to commit()
  };
  void removeStaging();

  mutable std::mutex mutex_;
  std::vector<Folder> folders_;             // in order of first use
  std::map<std::string, std::size_t> byTarget_;  // target folder -> index in folders_
};

}  // namespace standin::cli
