/*
 * Turns a run's progress into the texts shown under the status line; ProgressLine joins the
 * request count and the retry text.
 */
#include "app/window/RunControl.h"

namespace velmo {

std::string ProgressText(const RunProgress& progress) {
  std::string text = std::to_string(progress.request);
  // A total of zero or less means it is unknown, so the count stands alone, e.g. "5".
  if (progress.total > 0) text += " из " + std::to_string(progress.total);
  return text;
}

std::string AttemptText(const RunProgress& progress) {
  if (progress.attempt <= 1) return {};
  return "попытка " + std::to_string(progress.attempt) + " из " + std::to_string(progress.attempts);
}

std::string ProgressLine(const RunProgress& progress) {
  std::string line = ProgressText(progress);
  const std::string attempt = AttemptText(progress);
  if (!attempt.empty()) line += ", " + attempt;
  return line;
}

}  // namespace velmo
