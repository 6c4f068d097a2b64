#pragma once
// A series in the window: after a completed run the next meter takes the same document with one
// key press; the window counts the meters done and failed, shows the last serial number, asks
// before writing a meter the series has configured already, and writes the summary when the
// series ends (another document, the window closing).
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/window/WindowTexts.h"
#include "protocol/SeriesSummary.h"
#include "run/RunRecord.h"
#include "run/SeriesDocument.h"

namespace velmo {

// The question before a meter of the series is written again.
std::string RepeatedMeterQuestion(const std::string& serial);
// Logged when a series ends, followed by the summary's table.
inline constexpr char SeriesSummaryText[] = "Сводка серии: ";

class WindowSeries {
 public:
  bool Active() const { return active_; }
  const std::filesystem::path& Document() const;
  // The document's bytes as the series read them at its start: every meter of it gets these.
  const std::string& Bytes() const;
  // True the first time the file is found changed on disk since the series began.
  bool DocumentChanged();

  // The first meter's run, completed, begins the series with its document and the bytes that run
  // read of it.
  void Begin(const std::filesystem::path& document, std::string bytes, const std::string& started);
  // A meter's run as it ended (its record, and where the record went); one the operator declined
  // (a repeated meter left alone) is listed and counted neither done nor failed.
  void Add(const RunRecord& record, const std::filesystem::path& recordFile);
  bool Configured(const std::string& serial) const { return configured_.count(serial) != 0; }
  int Done() const { return done_; }
  int Failed() const { return failed_; }
  // Under the status line between runs: "Серия: настроено 2, с ошибкой 1; последний зав. № 12345678".
  std::string Text() const;
  // The same in a strip of one row, `room` pixels wide as `width` measures: shorter words when
  // the whole does not fit, the counts and the last serial number always whole.
  std::string StripText(const StatusTextWidth& width, int room) const;
  // Writes the summary beside the records in `folder` and forgets the series.
  SummaryFiles End(const std::filesystem::path& folder, const std::string& ended);

 private:
  bool active_ = false;
  std::shared_ptr<SeriesDocument> document_;
  std::string started_, lastSerial_;
  int done_ = 0, failed_ = 0;
  std::set<std::string> configured_;
  std::vector<SeriesLine> lines_;
};

}  // namespace velmo
