/*
 * Checks window rules that need no window. Left-panel controls are placed for a client height and
 * must neither overlap nor leave the panel. Only Ctrl+Alt with the L key code switches views, and
 * ViewState gives the sizes of the compact and extended views. The port box is refilled from the
 * ports present, and remembered choices go through a ChoiceStore, here one held in memory, with
 * damaged values falling back to the start values.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/window/MainWindowLayout.h"
#include "app/window/PortChoice.h"
#include "app/window/RememberedChoices.h"

namespace velmo {
namespace {

TEST(MainWindowLayoutTest, ControlsOfTheLeftPanelFollowItsBottomEdgeButTheSchemaButtonStays) {
  EXPECT_EQ(PlaceOnPanel1(MainControl::btnStart, DesignedClientHeight), (WindowRect{88, 230, 108, 39}));
  EXPECT_EQ(PlaceOnPanel1(MainControl::lbStatus, DesignedClientHeight), (WindowRect{1, 300, 259, 58}));
  // The operator made the extended view 100 pixels taller.
  EXPECT_EQ(PlaceOnPanel1(MainControl::cbCOM, 486), (WindowRect{139, 145, 81, 27}));
  EXPECT_EQ(PlaceOnPanel1(MainControl::pbProgress, 486).bottom(), 472);
  EXPECT_EQ(PlaceOnPanel1(MainControl::Button1, 486), (WindowRect{41, 10, 75, 25}));
  // Everything of the left panel fits in it as designed.
  for (const DesignedControl& c : DesignedControls()) {
    // Button1 is left out of both the fit and the overlap checks.
    if (c.control == MainControl::Button1) continue;
    EXPECT_LE(c.place.right(), Panel1Width) << c.text;
    EXPECT_LE(c.place.bottom(), DesignedClientHeight) << c.text;
  }
  // No control of the left panel covers another (the series strip once hid the bar's text).
  const auto overlap = [](const WindowRect& a, const WindowRect& b) {
    // Strict comparisons: rectangles that only share an edge do not count as overlapping.
    return a.left < b.right() && b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
  };
  for (const DesignedControl& a : DesignedControls())
    for (const DesignedControl& b : DesignedControls())
      if (&a < &b && a.control != MainControl::Button1 && b.control != MainControl::Button1) {
        EXPECT_FALSE(overlap(a.place, b.place))
            << static_cast<int>(a.control) << " and " << static_cast<int>(b.control);
      }
}

TEST(MainWindowLayoutTest, OnlyCtrlAltLTogglesTheView) {
  struct Case {
    int key;
    bool ctrl, alt;
    bool toggles;
  } cases[] = {
      {'L', true, true, true},    // Shift is not asked about
      {'L', true, false, false},  // Ctrl+L
      {'L', false, true, false},  // Alt+L
      {'K', true, true, false},
      {'l', true, true, false},  // key codes, not characters: L is 76 whatever the case
  };
  // Case 'l' is 108, not 76, so a lower-case character code does not toggle.
  for (const Case& c : cases) EXPECT_EQ(IsViewToggleKey(c.key, c.ctrl, c.alt), c.toggles) << c.key;
}

TEST(MainWindowLayoutTest, TheCompactViewComesBackAtTheDesignedHeightAfterTheExtendedOneWasEnlarged) {
  ViewState view;
  view.Create();
  EXPECT_EQ(view.CompactWidth(), 270);
  EXPECT_FALSE(view.Resizable());
  // The compact view is 270 wide, not resizable, and takes the height it is given.
  EXPECT_EQ(view.Apply(386), (ViewState::Size{270, 386}));

  EXPECT_EQ(view.Toggle(386), (ViewState::Size{758, 386}));
  EXPECT_TRUE(view.Resizable());
  // Enlarged to 900 x 600 by the operator: the extended view keeps the height it has.
  EXPECT_EQ(view.Apply(600), (ViewState::Size{758, 600}));
  // Going back to compact restores 386 whatever the extended height was. Going forward again gives
  // 386 too, not the 600 the extended view last had.
  EXPECT_EQ(view.Toggle(600), (ViewState::Size{270, 386}));
  EXPECT_EQ(view.Toggle(386), (ViewState::Size{758, 386}));
}

TEST(PortChoiceTest, RefillListsThePortsPresentInNaturalOrderAndKeepsTheChoice) {
  // The duplicate COM3 and the empty name are dropped. The order is numeric within names, so COM10
  // comes after COM2 and COM3, and the chosen COM3 stays the box's text.
  const PortBoxContents box = RefillPortBox({"COM10", "COM3", "COM2", "COM3", ""}, "COM3");
  EXPECT_EQ(box.items, (std::vector<std::string>{"COM2", "COM3", "COM10"}));
  EXPECT_EQ(box.text, "COM3");
  EXPECT_TRUE(RefillPortBox(std::vector<std::string>{}).items.empty());
  // With no adapter details, each line is the bare name and each adapter text is empty, one per
  // item.
  EXPECT_EQ(box.lines, box.items) << "nothing known of the adapters: the names alone";
  EXPECT_EQ(box.adapters, (std::vector<std::string>{"", "", ""}));
}

// The list names what is behind a port where the system knows it; the item itself (what the box's
// text becomes, what a run opens and what is remembered) stays the bare name. A device's texts
// are outside input.
TEST(PortChoiceTest, TheListNamesTheAdaptersAndTheItemsStayPortNames) {
  const PortBoxContents box = RefillPortBox(
      std::vector<PortEntry>{{"COM10", {"USB-SERIAL CH340", "wch.cn", "1a86:7523", ""}},
                             {"COM1", {}},
                             {"COM3", {"FT232R USB UART\x1b[2J\r\n12:00:00 forged", "", "", ""}},
                             {"COM4", {"", "", "0403:6001", ""}}},
      "COM10");
  EXPECT_EQ(box.items, (std::vector<std::string>{"COM1", "COM3", "COM4", "COM10"}));
  EXPECT_EQ(box.lines, (std::vector<std::string>{
                           "COM1", "COM3 — FT232R USB UART\\u001b[2J\\r\\n12:00:00 forged",
                           "COM4 — USB 0403:6001", "COM10 — USB-SERIAL CH340, wch.cn, USB 1a86:7523"}));
  // The adapters list runs parallel to items, in the same sorted order.
  EXPECT_EQ(box.adapters,
            (std::vector<std::string>{"", "FT232R USB UART\\u001b[2J\\r\\n12:00:00 forged", "USB 0403:6001",
                                      "USB-SERIAL CH340, wch.cn, USB 1a86:7523"}));
  EXPECT_EQ(box.text, "COM10");
}

// Keeps choices in a std::map: a name never written reads as nullopt, so LoadChoices can tell a
// missing value from an empty one.
class MemoryStore : public ChoiceStore {
 public:
  std::optional<std::string> Read(const std::string& name) const override {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  // A second write of a name replaces the first.
  void Write(const std::string& name, const std::string& value) override { values[name] = value; }
  std::map<std::string, std::string> values;
};

TEST(RememberedChoicesTest, WhatIsSavedIsLoadedAndAnEmptyStoreGivesTheStartValues) {
  MemoryStore store;
  // An empty store yields the start values, among them speed "19200" and address 1.
  EXPECT_EQ(LoadChoices(store), RememberedChoices{});
  EXPECT_EQ(LoadChoices(store).speed, "19200");
  EXPECT_EQ(LoadChoices(store).address, 1);

  // Address 0, a speed of 250000, angle brackets, guillemets and a no-break space all survive a
  // save and a load unchanged.
  const RememberedChoices chosen{"COM12",
                                 "250000",
                                 0,
                                 true,
                                 "C:\\Схемы",
                                 "C:\\Схемы\\ТП-3.json",
                                 {"ООО «Тепло» <b>", "Котельная №\u00A01", "ИТП"}};
  SaveChoices(store, chosen);
  EXPECT_EQ(LoadChoices(store), chosen);
}

// Each case damages one stored value: speeds that are not a number, empty or ten digits long, and
// addresses out of range or overlong. It also covers line breaks in a port, path or customer,
// "yes" for the view flag and 5000 characters for a place.
TEST(RememberedChoicesTest, DamagedValuesFallBackToTheStartValues) {
  struct Case {
    const char* name;
    std::string value;
  } cases[] = {
      {SpeedChoiceName, "fast"},
      {SpeedChoiceName, ""},
      {SpeedChoiceName, "1234567890"},
      {AddressChoiceName, "256"},
      {AddressChoiceName, "-1"},
      {AddressChoiceName, "99999999999999"},
      {PortChoiceName, "COM1\r\nCOM2"},
      {ExtendedViewChoiceName, "yes"},
      {DocumentChoiceName, "C:\\a\nb.json"},
      {CustomerChoiceName, "ООО\r\n<script>"},
      {PlaceChoiceName, std::string(5000, 'x')},
  };
  for (const Case& c : cases) {
    // A fresh store per case, so one damaged value cannot hide another.
    MemoryStore store;
    store.values[c.name] = c.value;
    EXPECT_EQ(LoadChoices(store), RememberedChoices{}) << c.name << "=" << c.value;
  }
}

}  // namespace
}  // namespace velmo
