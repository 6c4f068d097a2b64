#pragma once
// What the configuration run needs of its front end: the window implements it with widgets and
// QCoreApplication::processEvents, the command line prints.
#include <string>

#include "run/RunVerdict.h"

namespace velmo {

// Where a run stands, told right before every attempt of every request goes out.
struct RunProgress {
  int request = 0;   // the request under way, counted from 1
  int total = 0;     // the requests a whole run of the document sends; 0 when not known
  int attempt = 1;   // the attempt under way of this request, counted from 1
  int attempts = 1;  // the link's attempt limit
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // The status line (lbStatus): the text of the step under way.
  virtual void ShowStatus(const std::string& text) = 0;
  // Let the window repaint and answer; called after every status text and on every pass of
  // every wait of the link.
  virtual void ProcessMessages() = 0;
  // The modal error notice; returns when the operator has closed it.
  virtual void ShowError(const std::string& message) = 0;
  // The notice of a run that did not complete (failed, stopped, declined) and of a trace lost
  // after it, with how it ended: a front end that says more than the message decides by
  // `verdict`, never by the message's text. The others show the message as an error notice.
  virtual void ShowFailure(const RunVerdict& /*verdict*/, const std::string& message) { ShowError(message); }
  // The modal information notice "Операция завершена", centred.
  virtual void ShowCompletion(const std::string& message) = 0;

  // Progress under the status line; a front end may leave it out.
  virtual void ShowProgress(const RunProgress&) {}
  // Asked before every request and every retry goes out: true ends the run there, between two
  // requests, with "Операция прервана". The operator's Stop, Esc, a close, a termination signal.
  virtual bool StopRequested() { return false; }
  // Asked once the meter's serial number is read, before anything is written to it: false ends
  // the run there as a stop. The window asks about a meter its series has configured already.
  virtual bool MeterAccepted(const std::string& /*serial*/) { return true; }
};

// A front end that shows nothing: for a run whose steps matter only in its log, its record or
// its requests (the dry run's count, a batch's meters, tests). Override what is to be kept.
class SilentFrontEnd : public FrontEnd {
 public:
  void ShowStatus(const std::string&) override {}
  void ProcessMessages() override {}
  void ShowError(const std::string&) override {}
  void ShowCompletion(const std::string&) override {}
};

}  // namespace velmo
