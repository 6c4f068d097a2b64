#include "app/gui/WindowFrontEnd.h"

#include <QCoreApplication>
#include <QLabel>

#include "dialogs/KeyDlg.h"

namespace velmo {

void WindowFrontEnd::ShowStatus(const std::string& text) { status_.setText(QString::fromStdString(text)); }

void WindowFrontEnd::ProcessMessages() { QCoreApplication::processEvents(); }

void WindowFrontEnd::ShowError(const std::string& message) {
  notices_.ShowError(QString::fromStdString(message));
}

void WindowFrontEnd::ShowCompletion(const std::string& message) {
  notices_.ShowInf(QString::fromStdString(message), false);
}

}  // namespace velmo
