#pragma once
// What the configuration run needs of its front end: the window implements it with widgets and
// QCoreApplication::processEvents, the command line prints.
#include <string>

namespace velmo {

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
  // The modal information notice "Операция завершена", centred.
  virtual void ShowCompletion(const std::string& message) = 0;
};

}  // namespace velmo
