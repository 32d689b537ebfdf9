// File names as the host carries them: UTF-8 in std::string, on every platform.
//
// On Linux a std::filesystem::path holds the same bytes. On Windows it holds UTF-16, and its
// constructor from std::string reads the narrow string in the C library's code page, not as UTF-8;
// a folder such as "C:\Users\Zoë" would be a different folder. Every place that turns a host path
// into a path of the file system, or back, goes through these two.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace standin::util {

// The file-system path of the UTF-8 name `utf8`. [any]
inline std::filesystem::path pathFromUtf8(std::string_view utf8) {
#if defined(_WIN32)
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
#else
  return std::filesystem::path(std::string(utf8));
#endif
}

// The UTF-8 name of `path`. [any]
inline std::string utf8FromPath(const std::filesystem::path& path) {
#if defined(_WIN32)
  const std::u8string u8 = path.u8string();
  return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
#else
  return path.string();
#endif
}

}  // namespace standin::util
