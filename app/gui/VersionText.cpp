/*
 * Prefixes the build's version text for display, or returns empty without one.
 */
#include "app/gui/VersionText.h"

namespace velmo {

std::string GetVersionText() {
  const std::string version = VELMO_VERSION_TEXT;
  return version.empty() ? std::string() : "Версия: " + version;
}

}  // namespace velmo
