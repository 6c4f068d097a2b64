// VelmoConfigurator: the operator's window over the configuration run.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/VelmoSystem.h"
#include "app/gui/TForm1.h"
#include "app/gui/WindowFonts.h"
#include "dialogs/KeyDlg.h"
#include "platform/ProgramFile.h"
#include "platform/TerminationSignals.h"

int main(int argc, char* argv[]) {
  velmo::VelmoSystem system;
  // The log's start-up values come first: the window logs its start line when it is created.
  system.Log().SetProgramFile(velmo::ProgramFilePath(argc > 0 ? argv[0] : nullptr, "VelmoConfigurator"));

  QApplication app(argc, argv);
  velmo::EnsureTahoma();
  // The standard dialogs (the file dialog, the question boxes) speak the window's language.
  QTranslator qtTexts;
  if (qtTexts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qtTexts);

  velmo::TForm1 form(system);
  velmo::TKeyDlg keyDlg(&form);  // destroyed before the form, which is its parent
  form.SetKeyDlg(&keyDlg);
  // Ctrl+C in the terminal that started the window, or a stop from the session: the run stops
  // between requests and the program ends normally, closing the port on the way out.
  velmo::InstallTerminationHandlers();
  form.WatchTerminationRequests();

  form.show();
  return app.exec();
}
