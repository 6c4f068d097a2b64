#pragma once
// Files as the tests read and write them, and the places of the source tree and the build's
// programs (VELMO_SOURCE_DIR and VELMO_BIN_DIR come with the kit's target).
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace velmo::testing {

// The whole file, byte for byte; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string SourcePath(const std::string& relative) {
  return std::string(VELMO_SOURCE_DIR) + "/" + relative;
}

inline std::string BinPath(const std::string& program) { return std::string(VELMO_BIN_DIR) + "/" + program; }

}  // namespace velmo::testing
