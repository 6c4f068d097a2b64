/*
 * Keeps a series' state between runs. Begin resets everything and holds the document. Add lists
 * and counts each run, while Text and StripText show the counts and the last serial number. End
 * writes the summary of the listed lines and then resets again. Add does nothing before Begin. The
 * document is held through a shared SeriesDocument, and Document and Bytes give empty values when
 * none is held.
 */
#include "app/window/WindowSeries.h"

#include <utility>

#include "common/Unicode.h"

namespace velmo {

std::string RepeatedMeterQuestion(const std::string& serial) {
  return "Прибор с зав. № " + EscapeControls(serial) +
         " уже настроен в этой серии. Записать настройку в него ещё раз?";
}

void WindowSeries::Begin(const std::filesystem::path& document, std::string bytes,
                         const std::string& started) {
  *this = WindowSeries();
  // Assigning a fresh object drops any previous series without writing its summary; only End
  // writes one.
  active_ = true;
  document_ = std::make_shared<SeriesDocument>(document, std::move(bytes));
  started_ = started;
}

const std::filesystem::path& WindowSeries::Document() const {
  static const std::filesystem::path none;
  return document_ ? document_->File() : none;
}

const std::string& WindowSeries::Bytes() const {
  static const std::string none;
  return document_ ? document_->Bytes() : none;
}

bool WindowSeries::DocumentChanged() { return document_ && document_->ChangedFirstTime(); }

void WindowSeries::Add(const RunRecord& record, const std::filesystem::path& recordFile) {
  if (!active_) return;
  lines_.push_back(SeriesLineOf(record, recordFile));
  lastSerial_ = record.meterSerial;
  // Completed runs count as done and mark the serial for Configured. Declined runs are listed but
  // counted in neither. Any other end counts as failed.
  if (record.verdict.end == RunEnd::Completed) {
    ++done_;
    configured_.insert(record.meterSerial);
  } else if (record.verdict.end != RunEnd::Declined) {
    ++failed_;
  }
}

std::string WindowSeries::Text() const {
  if (!active_) return {};
  return "Серия: настроено " + std::to_string(done_) + ", с ошибкой " + std::to_string(failed_) +
         (lastSerial_.empty() ? std::string() : "; последний зав. № " + EscapeControls(lastSerial_));
}

std::string WindowSeries::StripText(const StatusTextWidth& width, int room) const {
  if (!active_) return {};
  const std::string counts = "настроено " + std::to_string(done_) + ", с ошибкой " + std::to_string(failed_);
  const std::string serial = lastSerial_.empty() ? std::string() : EscapeControls(lastSerial_);
  auto form = [&](const char* head, const char* before) {
    return head + counts + (serial.empty() ? std::string() : before + serial);
  };
  // The words go first, then "Серия"; what is counted and the number never.
  for (const std::string& text : {form("Серия: ", "; последний зав. № "), form("Серия: ", "; последний № "),
                                  form("Серия: ", "; зав. № "), form("Серия: ", "; № ")})
    if (width(text) <= room) return text;
  return form("", "; № ");
}

SummaryFiles WindowSeries::End(const std::filesystem::path& folder, const std::string& ended) {
  SummaryFiles files;
  if (active_) files = WriteSummaryBeside(lines_, started_, ended, folder);
  *this = WindowSeries();
  return files;
}

}  // namespace velmo
