#include "app/cli/ConsoleFrontEnd.h"

#include "platform/TerminationSignals.h"

namespace velmo {

void ConsoleFrontEnd::ShowStatus(const std::string& text) {
  if (!quiet_) out_ << text << std::endl;
}

void ConsoleFrontEnd::ShowError(const std::string& message) {
  out_.flush();
  err_ << NoticeForTerminal(message) << std::endl;
}

void ConsoleFrontEnd::ShowCompletion(const std::string& message) {
  if (!quiet_) out_ << message << std::endl;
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
