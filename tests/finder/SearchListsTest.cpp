// The search's lists as the operator types them: what is taken, in which order, and what is
// refused with the offending item named.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/window/MainWindowLayout.h"
#include "app/window/SearchPlansAndTexts.h"
#include "finder/MeterFinder.h"
#include "finder/SearchLists.h"

namespace velmo {
namespace {

TEST(SearchLists, SpeedsInTheOrderGivenEachOnce) {
  struct Case {
    std::string text;
    std::vector<std::int32_t> speeds;  // empty: refused
    std::string named;                 // the item the refusal names
  };
  const Case cases[] = {
      {"19200", {19200}, ""},
      {"9600,19200,9600,2400", {9600, 19200, 2400}, ""},
      {"250000", {250000}, ""},
      {"", {}, "\"\""},
      {"19200,", {}, "\"\""},
      {"19200, 9600", {}, "\" 9600\""},
      {"fast", {}, "\"fast\""},
      {"-9600", {}, "\"-9600\""},
      {"0", {}, "\"0\""},
      {"4000001", {}, "\"4000001\""},
      {"99999999999999999999", {}, "99999999999999999999"},
      {"0x4B00", {}, "\"0x4B00\""},
  };
  for (const Case& c : cases) {
    const ParsedList<std::int32_t> parsed = ParseSpeedList(c.text);
    EXPECT_EQ(parsed.items, c.speeds) << c.text;
    if (c.speeds.empty())
      EXPECT_NE(parsed.problem.find(c.named), std::string::npos) << c.text << ": " << parsed.problem;
    else
      EXPECT_EQ(parsed.problem, "") << c.text;
  }
}

TEST(SearchLists, AddressesAndRanges) {
  std::vector<int> sweep(247);
  for (int i = 0; i < 247; ++i) sweep[i] = i + 1;
  EXPECT_EQ(ParseAddressList("1-247").items, sweep);
  EXPECT_EQ(ParseAddressList("5").items, std::vector<int>{5});
  EXPECT_EQ(ParseAddressList("7,1-3,2,255").items, (std::vector<int>{7, 1, 2, 3, 255}));
  for (const std::string bad :
       {"", "0", "256", "1-0", "3-2", "1-", "-5", "1-2-3", "a", "1,,2", " 1", "1-300"}) {
    const ParsedList<int> parsed = ParseAddressList(bad);
    EXPECT_TRUE(parsed.items.empty()) << bad;
    EXPECT_NE(parsed.problem, "") << bad;
  }
}

TEST(SearchLists, ScanWait) {
  EXPECT_EQ(ParseScanWait("300"), 300);
  EXPECT_EQ(ParseScanWait("1"), 1);
  EXPECT_EQ(ParseScanWait("60000"), 60000);
  for (const std::string bad : {"", "0", "60001", "-5", "1.5", "300ms", " 300"})
    EXPECT_FALSE(ParseScanWait(bad)) << bad;
}

// A sweep waits at each speed for the request and the reply on the wire and the meter's margin:
// 1-247 at 19200 is the benchmark's 50 ms sweep (13.5 s), and every speed a few minutes, not nine.
TEST(SearchLists, ASweepWaitsWhatItsSpeedNeeds) {
  struct Row {
    std::int32_t speed;
    int waitMs;
  };
  for (const Row& row : {Row{115200, 50}, Row{19200, 50}, Row{9600, 60}, Row{4800, 80}, Row{2400, 110}})
    EXPECT_EQ(FittedScanWaitMs(row.speed), row.waitMs) << row.speed;

  SearchPlan sweep = SweepPlan(WindowSearchPlan({"COM3", "19200", 1}, "test"));
  EXPECT_TRUE(sweep.scanWaitFitted);
  const SearchPlan everySpeed = sweep;
  sweep.speeds = {19200};
  const double seconds = std::chrono::duration<double>(SilentSearchFloor(sweep)).count();
  EXPECT_GT(seconds, 13.0);
  EXPECT_LT(seconds, 14.0);
  EXPECT_EQ(SweepQuestion(sweep),
            "Искать прибор по всем адресам 1–247?\nЭто займёт до 20 с; поиск остановится на первом "
            "найденном приборе, его можно остановить кнопкой \"Стоп\".");
  EXPECT_NE(SweepQuestion(everySpeed).find("до 3 мин;"), std::string::npos) << SweepQuestion(everySpeed);
}

// The search tries by default what the speed box offers, no more and no fewer.
TEST(SearchLists, DefaultSpeedsAreTheSpeedBoxes) {
  std::vector<std::int32_t> offered;
  for (const char* item : SpeedItems) offered.push_back(std::stoi(item));
  std::vector<std::int32_t> defaults(std::begin(DefaultSearchSpeeds), std::end(DefaultSearchSpeeds));
  EXPECT_EQ(defaults.front(), std::stoi(SpeedItems[InitialSpeedIndex]));  // the window's own first
  std::sort(offered.begin(), offered.end());
  std::sort(defaults.begin(), defaults.end());
  EXPECT_EQ(defaults, offered);
}

}  // namespace
}  // namespace velmo
