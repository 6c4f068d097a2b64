#pragma once
// The run's front end in the window: the status line, the window's message processing and the
// notices. The run calls it on the window thread, from inside the Start button's handler.
#include "app/FrontEnd.h"

class QLabel;

namespace velmo {

class TKeyDlg;

class WindowFrontEnd : public FrontEnd {
 public:
  WindowFrontEnd(QLabel& status, TKeyDlg& notices) : status_(status), notices_(notices) {}

  void ShowStatus(const std::string& text) override;
  void ProcessMessages() override;
  void ShowError(const std::string& message) override;
  void ShowCompletion(const std::string& message) override;

 private:
  QLabel& status_;
  TKeyDlg& notices_;
};

}  // namespace velmo
