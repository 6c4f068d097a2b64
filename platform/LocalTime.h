#pragma once
// The local calendar time of a moment, in the system's time zone.
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

// The broken-down local time of t; all zero when the system cannot convert it.
std::tm LocalTimeOf(std::time_t t);

// The local time now as yyyy-mm-ddThh:nn:ss, as records and summaries keep it.
std::string NowText();

// Files named by when they began (the run's and the search's records, the series' summary, the
// support file) carry the time as "yyyy-mm-dd_hhnnss": no system's file names take colons, and
// the names sort as the times do. The stem of a time as NowText gives it; nothing for another text.
std::optional<std::string> DatedStem(std::string_view time);
// Whether a file name begins with a date, "yyyy-mm-dd_", and goes on after it: so does every file
// named by its time, and the day's log ("yyyy-mm-dd_<program>.log").
bool BeginsWithDate(std::string_view name);
// The files of `folder` named so ("yyyy-mm-dd_...") with the extension (".json"), by name:
// records are named by their start and logs by their day, so the newest sort last. Regular files
// only: a link there leads to what its maker chose.
std::vector<std::filesystem::path> DatedFiles(const std::filesystem::path& folder, const char* extension);

}  // namespace velmo
