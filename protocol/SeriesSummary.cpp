/*
 * Turns series results into one SeriesLine each: a run from its record, a skipped meter, or a port
 * that did not open. It renders the same eight columns, in the order Fields gives, as a semicolon
 * CSV and as an HTML table. WriteSummaryBeside writes both outputs under one free name.
 */
#include "protocol/SeriesSummary.h"

#include <set>
#include <system_error>

#include "platform/LocalTime.h"
#include "platform/PathText.h"
#include "platform/WholeFile.h"
#include "protocol/Html.h"
#include "protocol/ProtocolPage.h"

namespace velmo {

namespace {

// Must stay in the order Fields returns, since both outputs pair heading i with field i.
constexpr std::string_view Headings[] = {
    "Заводской номер", "Тип прибора",       "Время",     "Порт",
    "Документ",        "SHA-256 документа", "Результат", "Запись о наладке"};

std::vector<std::string> Fields(const SeriesLine& line) {
  return {line.serial, line.type, line.time, line.port, line.document, line.sha256, line.result, line.record};
}

// A completed run shows the bare word; any other end adds the record's message with line breaks
// turned into spaces, so it stays one CSV row and one cell.
std::string ResultOf(const RunRecord& record) {
  const std::string word(SummaryOutcomeWord(record.verdict.end));
  if (record.verdict.end == RunEnd::Completed) return word;
  std::string message = record.message;
  for (char& c : message)
    if (c == '\r' || c == '\n') c = ' ';
  return word + ": " + message;
}

}  // namespace

SeriesLine SeriesLineOf(const RunRecord& record, const std::filesystem::path& recordFile) {
  SeriesLine line;
  line.serial = record.meterSerial;
  // The name when the record has one; otherwise the type number when it is not negative; otherwise
  // the empty name.
  line.type =
      record.meterName.empty() && record.meterType >= 0 ? std::to_string(record.meterType) : record.meterName;
  line.time = RussianDateTime(record.started);
  line.port = record.port;
  // Only the document's file name is listed, without its folder.
  line.document = PathText(PathFromText(record.document).filename());
  line.sha256 = record.documentSha256;
  line.result = ResultOf(record);
  line.completed = record.verdict.end == RunEnd::Completed;
  line.record = PathText(recordFile.filename());
  return line;
}

SeriesLine SkippedMeterLine(const std::string& serial, const std::string& port, const std::string& time) {
  SeriesLine line;
  line.serial = serial;
  line.time = RussianDateTime(time);
  line.port = port;
  line.result = SkippedMeterText;
  line.run = false;
  return line;
}

SeriesLine PortNotOpenLine(const std::string& port, const std::string& time, const std::string& why) {
  SeriesLine line;
  line.time = RussianDateTime(time);
  line.port = port;
  std::string reason = why;
  for (char& c : reason)
    if (c == '\r' || c == '\n') c = ' ';
  // An empty reason leaves the sentence without a colon.
  line.result =
      "порт не открыт, ни один прибор не настроен" + (reason.empty() ? std::string() : ": " + reason);
  line.run = false;
  return line;
}

std::string CsvField(std::string_view text) {
  std::string field(text);
  // The apostrophe goes in before the quoting test, so "=a;b" is written as "'=a;b" in quotes.
  if (!field.empty() && (field[0] == '=' || field[0] == '+' || field[0] == '-' || field[0] == '@' ||
                         field[0] == '\t' || field[0] == '\r'))
    field.insert(0, 1, '\'');
  if (field.find_first_of(";\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  // A quote inside is doubled: a"b becomes "a""b".
  for (char c : field) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string SummaryCsv(const std::vector<SeriesLine>& lines) {
  std::string out = "\xEF\xBB\xBF";
  for (std::size_t i = 0; i < std::size(Headings); ++i) out += (i ? ";" : "") + CsvField(Headings[i]);
  out += "\r\n";
  for (const SeriesLine& line : lines) {
    const std::vector<std::string> fields = Fields(line);
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? ";" : "") + CsvField(fields[i]);
    out += "\r\n";
  }
  return out;
}

std::string SummaryHtml(const std::vector<SeriesLine>& lines, const std::string& started,
                        const std::string& ended) {
  // Meters are counted as distinct non-empty serials, so a meter run twice counts once; a non-run
  // line with a serial is a skipped meter, and one without a serial is a port that did not open.
  std::size_t done = 0, runs = 0, skipped = 0, ports = 0;
  std::set<std::string> meters;
  for (const SeriesLine& line : lines) {
    if (!line.serial.empty()) meters.insert(line.serial);
    runs += line.run ? 1 : 0;
    done += line.run && line.completed ? 1 : 0;
    skipped += !line.run && !line.serial.empty() ? 1 : 0;
    ports += !line.run && line.serial.empty() ? 1 : 0;
  }
  std::string out = html::PageStart("Сводка серии наладки " + RussianDateTime(started));
  out +=
      "<h1>Сводка серии наладки</h1>\n<p class=\"note\">Начало: " + html::Escape(RussianDateTime(started)) +
      "; окончание: " + html::Escape(RussianDateTime(ended)) +
      ". Приборов: " + std::to_string(meters.size()) + ", запусков: " + std::to_string(runs) +
      ", выполнено: " + std::to_string(done) + ", не выполнено: " + std::to_string(runs - done) +
      (skipped > 0 ? ", пропущено: " + std::to_string(skipped) : std::string()) +
      (ports > 0 ? ", портов не открыто: " + std::to_string(ports) : std::string()) +
      ".</p>\n<table>\n<tr><th>№</th>";
  for (std::string_view heading : Headings) out += "<th>" + std::string(heading) + "</th>";
  out += "</tr>\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += "<tr><td>" + std::to_string(i + 1) + "</td>";
    const std::vector<std::string> fields = Fields(lines[i]);
    for (std::size_t f = 0; f < fields.size(); ++f)
      out += std::string(f == 5 ? "<td class=\"mono\">" : "<td>") + html::Escape(fields[f]) + "</td>";
    out += "</tr>\n";
  }
  out += "</table>\n";
  out += html::PageEnd;
  return out;
}

SummaryFiles WriteSummaryBeside(const std::vector<SeriesLine>& lines, const std::string& started,
                                const std::string& ended, const std::filesystem::path& folder) {
  const std::string csv = SummaryCsv(lines), page = SummaryHtml(lines, started, ended);
  // The stem comes from the start time, or is "series" when DatedStem gives none.
  const std::string stem = DatedStem(started).value_or("series") + "_series";
  // Bounded only so that a folder gone wrong cannot keep the program here.
  for (int n = 1; n <= 1000; ++n) {
    const std::string name = n == 1 ? stem : stem + "_" + std::to_string(n);
    const std::filesystem::path csvFile = folder / PathFromText(name + ".csv");
    const WholeFileOutcome first = WriteWholeFile(csvFile, csv, false);
    if (first == WholeFileOutcome::Exists) continue;
    // Any other CSV write failure gives up, with both paths empty.
    if (first == WholeFileOutcome::Failed) return {};
    const std::filesystem::path htmlFile = folder / PathFromText(name + ".html");
    // The page takes the table's name, and never over a file that has it already: then both go
    // to the next name.
    const WholeFileOutcome second = WriteWholeFile(htmlFile, page, false);
    if (second == WholeFileOutcome::Exists) {
      std::error_code ec;
      // The CSV just written is removed, so no table is left without its page under that name.
      std::filesystem::remove(csvFile, ec);
      continue;
    }
    // When the page fails for any other reason, only the CSV is reported.
    return {csvFile, second == WholeFileOutcome::Written ? htmlFile : std::filesystem::path()};
  }
  return {};
}

}  // namespace velmo
