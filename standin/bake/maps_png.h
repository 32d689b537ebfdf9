// Baked maps as PNG files: 8-bit RGB or grey, 16-bit grey, each written whole; a set of files
// written all or none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "standin/bake/bake.h"
#include "standin/util/file.h"

namespace standin::bake {

// One map file of a bake: its name (beside the mesh or in the output folder) and bytes.
struct MapFile {
  std::string kind;      // "basecolor", "normal", "occlusion", "height"
  std::string fileName;  // "<object>_<kind>.png"
  std::string bytes;
};

// The file name part for an object: its name with characters that no file system takes (and
// spaces) replaced by '_'; "object" when that leaves nothing.
std::string fileStem(const std::string& objectName);

// The PNG files of `maps` for `objectName`: base colour, normal, occlusion (when baked), height
// (when baked), each encoded on up to `threads` threads (0: every core); the bytes do not depend on
// the threads. "" on success, else a message.
std::string encodeMaps(const BakedMaps& maps, const std::string& objectName, int threads, std::vector<MapFile>& files);

// Writes every file into `folder` (which must exist): all to temporary files first, then all
// renamed into place, so that a failure leaves none of them half-written. "" on success, else the
// message naming the file.
std::string writeMapFiles(const std::string& folder, const std::vector<MapFile>& files);

// The same in two steps, for maps that go with another file (a mesh that points at them): stage()
// writes every file to its temporary, commit() renames them all into place; dropped before
// commit(), the temporaries are removed and nothing was written.
class StagedMapFiles {
 public:
  StagedMapFiles();
  ~StagedMapFiles();
  StagedMapFiles(const StagedMapFiles&) = delete;
  StagedMapFiles& operator=(const StagedMapFiles&) = delete;
  std::string stage(const std::string& folder, const std::vector<MapFile>& files);
  std::string commit();

 private:
  std::vector<std::unique_ptr<util::AtomicFileWriter>> writers_;
};

}  // namespace standin::bake
