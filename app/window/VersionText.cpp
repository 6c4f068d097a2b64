/*
 * Both texts read VELMO_VERSION_TEXT; only the panel's text turns empty when the build names no
 * version.
 */
#include "app/window/VersionText.h"

namespace velmo {

std::string GetVersionText() {
  const std::string version = VELMO_VERSION_TEXT;
  return version.empty() ? std::string() : "Версия: " + version;
}

std::string ProgramVersionText() { return std::string("VelmoConfigurator ") + VELMO_VERSION_TEXT; }

}  // namespace velmo
