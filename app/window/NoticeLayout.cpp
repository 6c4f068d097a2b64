#include "app/window/NoticeLayout.h"

#include <algorithm>

namespace velmo {

namespace {
constexpr int kTextMargin = 95;  // the icon strip and the label's margins
constexpr int kMaxWidth = 800;
constexpr int kMinWidth = 360;
constexpr int kLineStep = 19;  // one line of the 16 px message font
constexpr int kFirstLinesAllowance = 28;
constexpr int kWindowBase = 135;
constexpr int kButtonBase = 75;

constexpr KeyDlgMode kModes[] = {
    {KeyDlgErrorMode, "Ошибка", 255, 0, 0, "Закрыть", ErrorPicture},
    {KeyDlgInformationMode, "Информация", 0, 0, 0, "Закрыть", InformationPicture},
};
}  // namespace

const KeyDlgMode& KeyDlgModeOf(int mode) {
  for (const KeyDlgMode& m : kModes)
    if (m.mode == mode) return m;
  return kModes[0];
}

std::vector<std::string> NoticeMessageLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (;;) {
    const std::size_t cr = text.find('\r', from);
    lines.emplace_back(text.substr(from, cr == std::string_view::npos ? std::string_view::npos : cr - from));
    if (cr == std::string_view::npos) break;
    from = cr + 1;
  }
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

KeyDlgLayout LayOutKeyDlg(int lineCount, int widest, const std::function<int(int labelWidth)>& textHeight) {
  KeyDlgLayout layout;
  layout.lines = lineCount;
  layout.widest = widest;
  layout.width = std::max(std::min(widest + kTextMargin, kMaxWidth), kMinWidth);
  const int wrapped = textHeight ? textHeight(layout.labelWidth()) : 0;
  int h = lineCount == 1 ? wrapped : kLineStep * lineCount - kFirstLinesAllowance;
  // Lines that wrap at the widest window take more room than their count says: the message
  // would run under the button.
  if (lineCount > 1) h = std::max(h, wrapped - kFirstLinesAllowance);
  h = std::max(h, 0);
  layout.labelHeight = h;
  layout.height = h + kWindowBase;
  layout.buttonTop = h + kButtonBase;
  // Centred under the message as designed (185 of a 360 window), however wide the window grows.
  layout.buttonLeft = KeyDlgButtonLeft + (layout.width - kMinWidth) / 2;
  return layout;
}

NoticePlace CentreNotice(int mainLeft, int mainTop, int mainWidth, int mainHeight, int width, int height) {
  if (mainLeft <= 0) return {};
  return {false, mainLeft + (mainWidth - width) / 2, mainTop + (mainHeight - height) / 2};
}

}  // namespace velmo
