/*
 * Draws and wipes the status line on the error stream with carriage returns, remembering the
 * widest line shown.
 */
#include "app/cli/TerminalLine.h"

#include <algorithm>

#include "common/Unicode.h"

namespace velmo {

void TerminalLine::Show(std::string line) {
  if (!on_) return;
  const std::size_t width = Utf16Length(line);
  // A line of 8 characters after one of 12 gets 4 spaces, covering what is left.
  if (width < width_) line.append(width_ - width, ' ');
  out_.flush();
  err_ << '\r' << line << std::flush;
  width_ = std::max(width, width_);
}

void TerminalLine::Clear() {
  if (width_ == 0) return;
  err_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
  width_ = 0;
}

}  // namespace velmo
