/*
 * Opens a C stdio stream on a path through fopen; null when fopen fails.
 */
#include "platform/FileStream.h"

namespace velmo {

std::FILE* OpenFileStream(const std::filesystem::path& file, const char* mode) {
  return std::fopen(file.c_str(), mode);
}

}  // namespace velmo
