#include "app/gui/WindowProgram.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/gui/DisplayLoss.h"
#include "app/gui/TForm1.h"
#include "app/gui/WindowFonts.h"
#include "platform/ProgramFile.h"
#include "platform/StandardOutput.h"
#include "platform/TerminationSignals.h"
#include "run/VelmoSystem.h"

namespace velmo {

int RunWindowProgram(int argc, char* argv[], const WindowProgramSetUp& setUp) {
  KeepStandardDescriptorsOpen();
  VelmoSystem system;
  // The log's start-up values come first: the window logs its start line when it is created.
  system.Log().SetProgramFile(ProgramFilePath(argc > 0 ? argv[0] : nullptr, "VelmoConfigurator"));
  if (setUp.system) setUp.system(system);

  QApplication app(argc, argv);
  EnsureTahoma();
  // The standard dialogs (the file dialog, the question boxes) speak the window's language.
  QTranslator qtTexts;
  if (qtTexts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qtTexts);

  TForm1 form(system);
  // Ctrl+C in the terminal that started the window, or a stop from the session: the run stops
  // between requests and the program ends normally, closing the port on the way out.
  InstallTerminationHandlers();
  form.WatchTerminationRequests();
  if (setUp.window) setUp.window(form);

  form.show();
  const int status = app.exec();
  // The window is going: nothing is left to end over a lost display.
  WhenTheToolkitEndsOverDisplayLoss(nullptr);
  return status;
}

}  // namespace velmo
