#pragma once
// One window as the program builds it, in a folder of its own: the log's start-up values point
// there, so the log files and the schema file of a test stay in that folder.
#include <QDate>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "app/gui/KeyDlg.h"
#include "app/gui/TForm1.h"
#include "common/CodePage.h"
#include "run/VelmoSystem.h"

namespace velmo::testing {

struct WindowFixture {
  QTemporaryDir dir;
  VelmoSystem system;
  std::unique_ptr<TForm1> form;
  TKeyDlg* keyDlg = nullptr;  // the window's own

  WindowFixture() {
    // The remembered choices of this window live in the test's folder, not the user's.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    system.Log().SetProgramFile(
        QFile::encodeName(dir.filePath(QStringLiteral("VelmoConfigurator"))).toStdString());
    form = std::make_unique<TForm1>(system);
    keyDlg = form->KeyDlg();
  }

  // Today's log file, decoded from the ANSI code page.
  std::string LogFileText() const {
    QFile file(dir.filePath(QStringLiteral("Protocols/") +
                            QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                            QStringLiteral("_VelmoConfigurator.log")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return CodePage::Ansi().FromBytes(file.readAll().toStdString());
  }
};

}  // namespace velmo::testing
