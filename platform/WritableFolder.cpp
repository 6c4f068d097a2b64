/*
 * Tests a folder by using it: it makes the folder, writes, closes and removes a probe file, and on
 * failure returns a phrase.
 */
#include "platform/WritableFolder.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "platform/FileStream.h"

namespace velmo {

std::string WritableFolderProblem(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) return "it is not a folder that can be made";
  // A name no other program (nor another copy of this one) is using at the same moment.
  static std::atomic<unsigned> count{0};
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::filesystem::path probe =
      folder / (".velmo-probe-" + std::to_string(ticks) + "-" + std::to_string(count++));
  std::FILE* file = OpenFileStream(probe, "wb");
  const bool written = file != nullptr && std::fputs("\r\n", file) >= 0;
  // Closing flushes the buffered bytes, so a full disk may first show here.
  const bool closed = file != nullptr && std::fclose(file) == 0;
  // The probe is removed even when writing failed, and removal errors are ignored.
  std::filesystem::remove(probe, ec);
  return written && closed ? std::string() : "files cannot be written there";
}

}  // namespace velmo
