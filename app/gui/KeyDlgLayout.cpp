/*
 * Splits a message with the Qt-free line rule, converting to std::string and back.
 */
#include "app/gui/KeyDlgLayout.h"

namespace velmo {

QStringList KeyDlgMessageLines(const QString& text) {
  QStringList lines;
  for (const std::string& line : NoticeMessageLines(text.toStdString()))
    lines << QString::fromStdString(line);
  return lines;
}

}  // namespace velmo
