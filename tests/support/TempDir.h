#pragma once
// A fresh, empty folder per test (ctest runs tests side by side), removed with everything in it
// at the end. Portable: the name is drawn at random until one is free.
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace velmo::testing {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "velmo-test-") {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path candidate = base / (prefix + std::to_string(random() % 1000000000000ULL));
      std::error_code ec;
      // create_directory reports false for a folder that is there already: someone else's.
      if (std::filesystem::create_directory(candidate, ec) && !ec) {
        path_ = candidate;
        return;
      }
    }
    throw std::runtime_error("no temporary folder can be made in " + base.string());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace velmo::testing
