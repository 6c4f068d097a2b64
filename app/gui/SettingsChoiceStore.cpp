#include "app/gui/SettingsChoiceStore.h"

#include <QSettings>

namespace velmo {

// A QSettings is made afresh for every read and write: its file is fixed when it is made, and
// tests move the settings' folder.
std::optional<std::string> SettingsChoiceStore::Read(const std::string& name) const {
  const QString key = QString::fromStdString(name);
  const QSettings settings(QStringLiteral("Velmo"), QStringLiteral("VelmoConfigurator"));
  if (!settings.contains(key)) return std::nullopt;
  return settings.value(key).toString().toStdString();
}

void SettingsChoiceStore::Write(const std::string& name, const std::string& value) {
  QSettings settings(QStringLiteral("Velmo"), QStringLiteral("VelmoConfigurator"));
  settings.setValue(QString::fromStdString(name), QString::fromStdString(value));
}

std::string SettingsChoiceStore::Place() const {
  return QSettings(QStringLiteral("Velmo"), QStringLiteral("VelmoConfigurator")).fileName().toStdString();
}

}  // namespace velmo
