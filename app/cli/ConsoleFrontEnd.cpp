/*
 * Writes the run's texts to the terminal. Each of them first clears the in-place progress line, so
 * a status or notice never lands on top of the progress text.
 */
#include "app/cli/ConsoleFrontEnd.h"

#include "app/window/RunControl.h"
#include "platform/TerminationSignals.h"

namespace velmo {

void ConsoleFrontEnd::ShowStatus(const std::string& text) {
  progress_.Clear();
  if (!quiet_) out_ << text << std::endl;
}

void ConsoleFrontEnd::ShowError(const std::string& message) {
  progress_.Clear();
  // Standard output is flushed first, so the error comes after the status lines already written
  // when both streams share one terminal.
  out_.flush();
  err_ << NoticeForTerminal(message) << std::endl;
}

void ConsoleFrontEnd::ShowCompletion(const std::string& message) {
  progress_.Clear();
  if (!quiet_) out_ << message << std::endl;
}

void ConsoleFrontEnd::ShowProgress(const RunProgress& progress) { progress_.Show(ProgressLine(progress)); }

bool ConsoleFrontEnd::StopRequested() { return TerminationRequested() != 0; }

std::string NoticeForTerminal(const std::string& message) {
  std::string out;
  out.reserve(message.size());
  // A lone CR becomes LF. A CR followed by LF is dropped and the LF kept, so "a\rb" and "a\r\nb"
  // both give "a\nb".
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] != '\r') {
      out.push_back(message[i]);
    } else if (i + 1 >= message.size() || message[i + 1] != '\n') {
      out.push_back('\n');
    }
  }
  return out;
}

}  // namespace velmo
