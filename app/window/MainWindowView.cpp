/*
 * Picks the status line's and the progress bar's colours for each run ending, and joins a notice's
 * text and detail into the one string a view shows.
 */
#include "app/window/MainWindowView.h"

namespace velmo {

WindowColour StatusColour(RunEnding ending) {
  switch (ending) {
    case RunEnding::Done:
      return {150, 215, 150};
    case RunEnding::Failed:
      return {240, 170, 170};
    case RunEnding::Stopped:
      return {240, 215, 140};
    // None breaks out of the switch so that it gets the designed background below.
    case RunEnding::None:
      break;
  }
  return StatusBackground;
}

WindowColour ProgressColour(RunEnding ending) {
  switch (ending) {
    case RunEnding::Done:
      return {40, 160, 40};
    case RunEnding::Failed:
      return {200, 40, 40};
    case RunEnding::Stopped:
      return {210, 150, 20};
    case RunEnding::None:
      break;
  }
  return {0, 120, 215};
}

std::string NoticeDisplayText(const Notice& notice) {
  // With an empty detail the text stays alone, with no trailing CR.
  return notice.detail.empty() ? notice.text : notice.text + "\r" + notice.detail;
}

}  // namespace velmo
