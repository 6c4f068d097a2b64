/*
 * Formats the local time now as text and turns that text into the dated stem of a file name; it
 * also lists a folder's files whose names begin with such a date. DatedStem accepts only the
 * 19-character shape NowText gives, and DatedFiles filters names with BeginsWithDate.
 */
#include "platform/LocalTime.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "platform/PathText.h"

namespace velmo {

std::string NowText() {
  const std::tm t = LocalTimeOf(std::time(nullptr));
  char text[64];  // room for any int the fields may hold, so the format never cuts
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::optional<std::string> DatedStem(std::string_view time) {
  // The time part T09:05:07 becomes _090507: characters 11-12, 14-15 and 17-18, skipping the T and
  // both colons.
  if (time.size() != 19) return std::nullopt;
  return std::string(time.substr(0, 10)) + "_" + std::string(time.substr(11, 2)) +
         std::string(time.substr(14, 2)) + std::string(time.substr(17, 2));
}

bool BeginsWithDate(std::string_view name) {
  constexpr std::string_view shape = "dddd-dd-dd_";
  // <= rather than <, so a name that is only the date and underscore does not count.
  if (name.size() <= shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i)
    if (shape[i] == 'd' ? name[i] < '0' || name[i] > '9' : name[i] != shape[i]) return false;
  return true;
}

std::vector<std::filesystem::path> DatedFiles(const std::filesystem::path& folder, const char* extension) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // An unreadable folder, or a failing step, ends the loop keeping what was found so far.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != extension || !BeginsWithDate(PathText(it->path().filename()))) continue;
    std::error_code status;
    if (std::filesystem::is_regular_file(it->symlink_status(status))) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace velmo
