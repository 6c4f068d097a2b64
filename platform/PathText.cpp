#include "platform/PathText.h"

namespace velmo {

// path::u8string and the char8_t constructor convert between UTF-8 and the path's own form on
// every system (on Linux they copy the bytes as they are).
std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path PathFromText(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace velmo
