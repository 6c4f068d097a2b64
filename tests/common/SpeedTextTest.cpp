// The speed as typed, read by the one rule the run, the window, the batch and the search share.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/SpeedText.h"

namespace velmo {
namespace {

TEST(SpeedText, OneRuleForEveryReader) {
  struct Row {
    const char* text;
    bool form;                          // digits after an optional sign
    std::optional<std::int64_t> value;  // with a sign allowed
    std::optional<std::int32_t> speed;  // as the run takes it
  };
  const Row rows[] = {
      {"19200", true, 19200, 19200},
      {"+19200", true, 19200, 19200},
      {"-250000", true, -250000, -250000},
      {"+2147483647", true, 2147483647, 2147483647},
      {"-2147483648", true, -2147483648LL, -2147483647 - 1},
      {"2147483648", true, 2147483648LL, std::nullopt},
      {"000019200", true, 19200, 19200},
      {"99999999999999999999", true, std::nullopt, std::nullopt},
      {"", false, std::nullopt, std::nullopt},
      {"+", false, std::nullopt, std::nullopt},
      {"+-5", false, std::nullopt, std::nullopt},
      {"--5", false, std::nullopt, std::nullopt},
      {"19 200", false, std::nullopt, std::nullopt},
      {" 19200", false, std::nullopt, std::nullopt},
      {"19200x", false, std::nullopt, std::nullopt},
      {"0x4B00", false, std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(IsDecimalText(row.text, SpeedSign::Allowed), row.form) << row.text;
    EXPECT_EQ(DecimalValue(row.text, SpeedSign::Allowed), row.value) << row.text;
    EXPECT_EQ(SpeedValue(row.text), row.speed) << row.text;
  }
  // Without a sign only the digits are a number.
  EXPECT_EQ(DecimalValue("9600", SpeedSign::Refused), 9600);
  EXPECT_EQ(DecimalValue("+9600", SpeedSign::Refused), std::nullopt);
  EXPECT_EQ(DecimalValue("-9600", SpeedSign::Refused), std::nullopt);
  EXPECT_EQ(NotASpeedText("19 2\n"), "\"19 2\\n\" is not a valid integer value (speed)");
}

}  // namespace
}  // namespace velmo
