#pragma once
// One line on the terminal rewritten in place (a run's "k из N", a search's probe), on the error
// stream, so that scripts reading the output never see it; nothing while it is off (the stream is
// no terminal).
#include <cstddef>
#include <ostream>
#include <string>

namespace velmo {

class TerminalLine {
 public:
  // `out`: flushed before the line is written, so that its lines come first.
  TerminalLine(std::ostream& out, std::ostream& err, bool on = false) : out_(out), err_(err), on_(on) {}

  void SetOn(bool on) { on_ = on; }
  // Rewrites the line; a shorter line than the last blanks out what is left of that one.
  void Show(std::string line);
  // Wipes the line before anything else is printed.
  void Clear();

 private:
  std::ostream& out_;
  std::ostream& err_;
  bool on_;
  std::size_t width_ = 0;  // characters of the line now on the terminal
};

}  // namespace velmo
