#pragma once
// The run's front end in the window: the status line, the window's message processing and the
// notices. The run calls it on the window thread, from inside the Start button's handler.
#include <filesystem>
#include <functional>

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
  void ShowProgress(const RunProgress& progress) override {
    if (onProgress) onProgress(progress);
  }
  bool StopRequested() override { return onStopQuestion && onStopQuestion(); }

  // The document of the run: the status line shows its file name where a status holds its path.
  std::filesystem::path document;
  std::function<bool()> onStopQuestion;
  std::function<void(const RunProgress&)> onProgress;
  // True when nobody would close a notice: the program is ending.
  std::function<bool()> quiet;

 private:
  QLabel& status_;
  TKeyDlg& notices_;
};

}  // namespace velmo
