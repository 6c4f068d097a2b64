// Writes the notice's pictures as the Windows window carries them in its resources: 24-bit
// bitmaps, each drawn over the face colour of Windows dialogs, so that both windows show the
// same pictures. Run after a change of the drawings:
//   velmo-notice-pictures app/win/res
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "app/gui/KeyDlgPictures.h"

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmo-notice-pictures FOLDER\n");
    return 64;
  }
  for (const auto& [index, name] :
       {std::pair{velmo::ErrorPicture, "error"}, std::pair{velmo::InformationPicture, "information"},
        std::pair{velmo::BlankPicture, "blank"}}) {
    const QString file =
        QString::fromLocal8Bit(argv[1]) + QStringLiteral("/notice-%1.bmp").arg(QLatin1String(name));
    if (!velmo::KeyDlgPictureImage(index).save(file, "BMP")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
