/*
 * Makes Tahoma available: checks the registered families, registers any of Wine's copies found at
 * the listed paths, then checks again.
 */
#include "app/gui/WindowFonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QString>

namespace velmo {

bool EnsureTahoma() {
  const QString family = QStringLiteral("Tahoma");
  if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) return true;
  for (const char* file :
       {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf",
        "/usr/share/fonts/truetype/wine/tahoma.ttf", "/usr/share/fonts/truetype/wine/tahomabd.ttf"}) {
    const QString path = QString::fromLatin1(file);
    if (QFile::exists(path)) QFontDatabase::addApplicationFont(path);
  }
  // Whether each file was added is not examined; the family list alone decides the result.
  return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

}  // namespace velmo
