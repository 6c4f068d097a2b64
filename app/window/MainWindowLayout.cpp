/*
 * Holds the designed places of the operator's controls and answers lookups of them. It moves the
 * bottom-anchored controls with the left panel's height, recognises the view key, and keeps the
 * sizes of the two views. ViewState::Create must run before Apply or Toggle, because the widths
 * and the saved height are zero until then.
 */
#include "app/window/MainWindowLayout.h"

#include <stdexcept>

namespace velmo {

namespace {

constexpr std::array<DesignedControl, 11> kControls{{
    {MainControl::Label1, "COM порт:", {44, 48, 0, 0}, true},
    {MainControl::cbCOM, "", {139, 45, 81, 27}, true},
    {MainControl::Label2, "Скорость:", {50, 112, 0, 0}, true},
    {MainControl::cbSpeed, "", {139, 109, 81, 27}, true},
    {MainControl::Label3, "Адрес:", {74, 174, 0, 0}, true},
    {MainControl::SpinEdit1, "", {139, 171, 65, 29}, true},
    {MainControl::btnStart, "Старт", {88, 230, 108, 39}, true},
    {MainControl::lbStatus, InitialStatusText, {1, 300, 259, 58}, true},
    // Below the status line, above the version label; shown during a run only.
    {MainControl::pbProgress, "", {1, 359, 259, 13}, true},
    {MainControl::Button1, SchemaButtonCaption, {41, 10, 75, 25}, false},
    // A place of its own in the gap above the status line: over the bar it hid the bar's text.
    {MainControl::lbSeries, "", {1, 276, 259, 18}, true},
}};

}  // namespace

const std::array<DesignedControl, 11>& DesignedControls() { return kControls; }

const DesignedControl& Designed(MainControl control) {
  for (const DesignedControl& c : kControls)
    if (c.control == control) return c;
  // All eleven controls of the enum are in the table, so this is reached only by a value outside
  // the enum.
  throw std::out_of_range("no designed place for this control");
}

WindowRect PlaceOnPanel1(MainControl control, int panelHeight) {
  const DesignedControl& c = Designed(control);
  WindowRect place = c.place;
  // Example: on a panel 400 high the status line moves from 300 to 300 + 400 - 386 = 314.
  if (c.bottomAnchored) place.top += panelHeight - DesignedClientHeight;
  return place;
}

bool IsViewToggleKey(int keyCode, bool ctrl, bool alt) { return ctrl && alt && keyCode == 'L'; }

void ViewState::Create(Size designed, int panelWidth) {
  fullWidth_ = designed.width;
  // With the defaults, 265 + 5 = 270.
  compactWidth_ = panelWidth + 5;
  savedHeight_ = designed.height;
}

ViewState::Size ViewState::Apply(int currentHeight) const {
  // The extended view keeps whatever height the operator gave it; the compact view always goes
  // back to the designed height.
  if (extended_) return {fullWidth_, currentHeight};
  return {compactWidth_, savedHeight_};
}

ViewState::Size ViewState::Toggle(int currentHeight) {
  extended_ = !extended_;
  return Apply(currentHeight);
}

}  // namespace velmo
