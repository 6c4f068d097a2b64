#pragma once
// The document of a series, read once when the series begins: every meter of it gets these bytes
// (and their hash in its record), whatever happens to the file meanwhile. A file edited mid-series
// is said once, never taken up silently.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

namespace velmo {

class SeriesDocument {
 public:
  SeriesDocument(std::filesystem::path file, std::string bytes);
  const std::filesystem::path& File() const { return file_; }
  const std::string& Bytes() const { return bytes_; }
  // True the first time the file is found to differ from what the series read (or to be gone);
  // the ports of a batch ask from their own threads.
  bool ChangedFirstTime();

 private:
  std::filesystem::path file_;
  std::string bytes_, sha256_;
  std::mutex mutex_;
  std::atomic<bool> told_{false};
};

// The log line of a document that changed after its series began.
std::string DocumentChangedText(const std::filesystem::path& file);

}  // namespace velmo
