/*
 * Keeps the bytes of a series' document as read at its start, with their SHA-256, and lets threads
 * ask whether the file has changed since. ChangedFirstTime rehashes the file on each call until a
 * change has been reported once.
 */
#include "run/SeriesDocument.h"

#include <exception>
#include <utility>

#include "common/Sha256.h"
#include "common/Unicode.h"
#include "document/DocumentLoader.h"
#include "platform/PathText.h"

namespace velmo {

SeriesDocument::SeriesDocument(std::filesystem::path file, std::string bytes)
    : file_(std::move(file)), bytes_(std::move(bytes)), sha256_(Sha256Hex(bytes_)) {}

bool SeriesDocument::ChangedFirstTime() {
  if (told_) return false;
  std::string now;
  try {
    now = Sha256Hex(ReadDocumentFile(file_));
  } catch (const std::exception&) {
    // Gone or unreadable: changed as far as the series can tell.
  }
  if (now == sha256_) return false;
  const std::lock_guard<std::mutex> lock(mutex_);
  // Checked again under the lock, so that of two threads finding the change together only one gets
  // true.
  if (told_) return false;
  told_ = true;
  return true;
}

std::string DocumentChangedText(const std::filesystem::path& file) {
  return "Документ " + EscapeControls(PathText(file)) +
         " изменён после начала серии; приборы получают его в прочитанном тогда виде";
}

}  // namespace velmo
