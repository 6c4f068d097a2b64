#include "app/cli/ConsoleFrontEnd.h"

#include <algorithm>

#include "app/window/RunControl.h"
#include "common/Unicode.h"
#include "platform/TerminationSignals.h"

namespace velmo {

void ConsoleFrontEnd::ShowStatus(const std::string& text) {
  ClearProgress();
  if (!quiet_) out_ << text << std::endl;
}

void ConsoleFrontEnd::ShowError(const std::string& message) {
  ClearProgress();
  out_.flush();
  err_ << NoticeForTerminal(message) << std::endl;
}

void ConsoleFrontEnd::ShowCompletion(const std::string& message) {
  ClearProgress();
  if (!quiet_) out_ << message << std::endl;
}

void ConsoleFrontEnd::ShowProgress(const RunProgress& progress) {
  if (!progressOn_) return;
  std::string line = ProgressLine(progress);
  const std::size_t width = Utf16Length(line);
  // A shorter line than the last one (the attempt gone) blanks out what is left of it.
  if (width < progressWidth_) line.append(progressWidth_ - width, ' ');
  out_.flush();
  err_ << '\r' << line << std::flush;
  progressWidth_ = std::max(width, progressWidth_);
}

void ConsoleFrontEnd::ClearProgress() {
  if (progressWidth_ == 0) return;
  err_ << '\r' << std::string(progressWidth_, ' ') << '\r' << std::flush;
  progressWidth_ = 0;
}

bool ConsoleFrontEnd::StopRequested() { return TerminationRequested() != 0; }

std::string NoticeForTerminal(const std::string& message) {
  std::string out;
  out.reserve(message.size());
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
