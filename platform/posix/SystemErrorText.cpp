#include "platform/SystemErrorText.h"

#include <cstring>

namespace velmo {

namespace {

// strerror_r comes in two shapes: the XSI one returns a status and fills the buffer, the GNU
// one returns the text (which may or may not be the buffer). Overloading picks the right one.
[[maybe_unused]] const char* StrerrorResult(int status, const char* buffer) {
  return status == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* StrerrorResult(const char* text, const char*) { return text; }

}  // namespace

std::string SystemErrorMessage(int error) {
  char buffer[512] = {};
  const char* text = StrerrorResult(strerror_r(error, buffer, sizeof buffer), buffer);
  return text != nullptr ? std::string(text) : std::string();
}

std::string RuntimeErrorMessage(int error) { return SystemErrorMessage(error); }

}  // namespace velmo
