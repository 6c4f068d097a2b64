#pragma once
// The summary of a series: one line per meter configured in it, as a table a spreadsheet opens
// as it is (CSV) and as a page to print.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "run/RunRecord.h"

namespace velmo {

struct SeriesLine {
  std::string serial, type, time, port, document, sha256, result;
  std::string record;      // the record's file name; empty when it could not be written
  bool completed = false;  // the run completed: what the page counts, whatever `result` says
  // Not a run: a meter the series left alone (configured in it already) or a port it could not
  // open; listed with what happened, counted apart from the runs.
  bool run = true;
};

SeriesLine SeriesLineOf(const RunRecord& record, const std::filesystem::path& recordFile);
// A meter of the series left alone because it was configured in it already; `time` as a record's.
SeriesLine SkippedMeterLine(const std::string& serial, const std::string& port, const std::string& time);
// A port of the series that did not open, with why (as the run's notice says it).
SeriesLine PortNotOpenLine(const std::string& port, const std::string& time, const std::string& why);
// Said in the result column of a meter left alone.
inline constexpr char SkippedMeterText[] = "пропущен: уже настроен в этой серии";

// One field of the CSV: quoted when it holds the separator, a quote or a line break (a quote
// doubled); a field that a spreadsheet would take for a formula (= + - @, a tab or a CR first)
// gets an apostrophe in front, so that it shows as the text it is.
std::string CsvField(std::string_view text);

// UTF-8 with its byte-order mark, ";" between fields (what a spreadsheet in a Russian locale
// expects), CR LF after every line; a heading line first.
std::string SummaryCsv(const std::vector<SeriesLine>& lines);
// The same as a printable page; `started` and `ended` as the records write times. It counts the
// meters by their serial numbers and the runs apart (a meter may be run more than once), then
// what was left alone and the ports that did not open.
std::string SummaryHtml(const std::vector<SeriesLine>& lines, const std::string& started,
                        const std::string& ended);

struct SummaryFiles {
  std::filesystem::path csv, html;  // empty: not written
};
// Writes both beside the records, in `folder`, as yyyy-mm-dd_hhnnss_series.csv and .html (the
// time the series started), never over an earlier summary ("_2", "_3", ... as for records).
SummaryFiles WriteSummaryBeside(const std::vector<SeriesLine>& lines, const std::string& started,
                                const std::string& ended, const std::filesystem::path& folder);

}  // namespace velmo
