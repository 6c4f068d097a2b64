#pragma once
// Paths as text. The texts of this system are UTF-8; a path's own form is the system's (bytes
// on Linux, 16-bit on Windows), and path::string() would convert through the locale or the
// ANSI code page and lose what it cannot show. These two convert without loss.
#include <filesystem>
#include <string>
#include <string_view>

namespace velmo {

std::string PathText(const std::filesystem::path& path);
std::filesystem::path PathFromText(std::string_view utf8);

}  // namespace velmo
