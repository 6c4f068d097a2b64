#include "platform/LocalTime.h"

#include <cstdio>

namespace velmo {

std::string NowText() {
  const std::tm t = LocalTimeOf(std::time(nullptr));
  char text[64];  // room for any int the fields may hold, so the format never cuts
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

}  // namespace velmo
