// Small file helpers that know nothing of the rest of the host.
#pragma once

#include <string>

namespace standin::util {

// Writes `bytes` to `path` whole or not at all: a temporary file in the same folder, flushed, then
// renamed over `path`. Returns an empty string on success, else a message naming the file.
std::string writeFileAtomically(const std::string& path, const std::string& bytes);

// Reads a whole file. False with a message naming the file when it cannot be read.
bool readFile(const std::string& path, std::string& bytes, std::string& error);

}  // namespace standin::util
