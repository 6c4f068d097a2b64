#pragma once
// The run's front end on a terminal: status texts and the completion notice go to one stream as
// lines, error notices to another.
#include <ostream>
#include <string>

#include "app/cli/TerminalLine.h"
#include "run/FrontEnd.h"

namespace velmo {

class ConsoleFrontEnd : public FrontEnd {
 public:
  // quiet: only the error notices are shown (a caller that prints something else on the output
  // stream).
  ConsoleFrontEnd(std::ostream& out, std::ostream& err, bool quiet = false)
      : out_(out), err_(err), quiet_(quiet), progress_(out, err) {}

  void ShowStatus(const std::string& text) override;
  void ProcessMessages() override {}
  void ShowError(const std::string& message) override;
  void ShowCompletion(const std::string& message) override;
  // A termination request (Ctrl+C, SIGTERM) stops the run before its next request.
  bool StopRequested() override;
  // "k из N" (and the attempt of a retried request) on the error stream, one line updated in
  // place; only when that stream is a terminal, so scripts never see it.
  void ShowProgress(const RunProgress& progress) override;
  void ShowProgressOnTerminal(bool on) { progress_.SetOn(on); }

 private:
  std::ostream& out_;
  std::ostream& err_;
  bool quiet_;
  TerminalLine progress_;
};

// A notice's lines are separated by CR (the dialog lays them out so); a terminal would print
// the second line over the first.
std::string NoticeForTerminal(const std::string& message);

}  // namespace velmo
