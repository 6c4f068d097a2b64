// The window program in a child process, for the tests of how it ends: it starts a run as soon
// as its loop runs, with the port and document given and the log in the folder given.
//   window-program-child PORT DOCUMENT LOG_FOLDER
#include <QComboBox>
#include <QString>
#include <QTimer>
#include <string>

#include "app/gui/PortComboBox.h"
#include "app/gui/TForm1.h"
#include "app/gui/WindowProgram.h"
#include "run/VelmoSystem.h"

int main(int argc, char* argv[]) {
  if (argc != 4) return 64;
  const QString port = QString::fromLocal8Bit(argv[1]);
  const QString document = QString::fromLocal8Bit(argv[2]);
  const std::string logFolder = argv[3];
  velmo::WindowProgramSetUp setUp;
  setUp.system = [&](velmo::VelmoSystem& system) { system.Log().SetLogFolder(logFolder); };
  setUp.window = [&](velmo::TForm1& form) {
    form.SetFileChooser([document] { return document; });
    form.cbCOM->setEditText(port);
    QTimer::singleShot(0, &form, [&form] { form.btnStartClick(); });
  };
  return velmo::RunWindowProgram(argc, argv, setUp);
}
