/*
 * Passes a run's status, event processing and notices to the window; statuses are shortened
 * against the run's document, and notices are skipped while the quiet callback returns true.
 */
#include "app/gui/WindowFrontEnd.h"

#include <QCoreApplication>
#include <QLabel>

#include "app/window/WindowTexts.h"
#include "dialogs/KeyDlg.h"

namespace velmo {

void WindowFrontEnd::ShowStatus(const std::string& text) {
  const std::string shown = ShortStatusText(text, document);
  status_.setText(QString::fromStdString(shown));
  // The full text appears as a tooltip only when shortening changed it.
  status_.setToolTip(shown == text ? QString() : QString::fromStdString(text));
}

void WindowFrontEnd::ProcessMessages() { QCoreApplication::processEvents(); }

void WindowFrontEnd::ShowError(const std::string& message) {
  if (quiet && quiet()) return;
  notices_.ShowError(QString::fromStdString(message));
}

void WindowFrontEnd::ShowCompletion(const std::string& message) {
  if (quiet && quiet()) return;
  notices_.ShowInf(QString::fromStdString(message), false);
}

}  // namespace velmo
