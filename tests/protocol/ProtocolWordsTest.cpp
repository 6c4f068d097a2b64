// The protocol's words and numbers, by table: what a customer reads for a number the meter holds,
// a block, a kind, the channels a computed kind names and a unit; every kind the format knows has
// words of its own.
#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <string>
#include <vector>

#include "document/FormatDescription.h"
#include "protocol/ProtocolWords.h"

namespace velmo::testing {
namespace {

TEST(ProtocolWords, NumbersAsARussianReaderWritesThem) {
  const std::string nbsp = "\u00A0";
  struct Case {
    float value;
    std::string text;
  };
  const Case cases[] = {
      {0.0f, "0"},
      {-0.0f, "0"},
      {15.0f, "15"},  // no ",0" on a whole number
      {5.5f, "5,5"},
      {0.1f, "0,1"},  // the shortest text of the single, not 0,100000001
      {0.25f, "0,25"},
      {-1.5f, "\u22121,5"},
      {1234.0f, "1234"},
      {12345.0f, "12" + nbsp + "345"},
      {1234567.5f, "1" + nbsp + "234" + nbsp + "567,5"},
      {-100000.0f, "\u2212100" + nbsp + "000"},
      {0.0001f, "0,0001"},
      {0.00001f, "1·10⁻⁵"},
      {999999936.0f, "999" + nbsp + "999" + nbsp + "940"},  // the largest single below 10⁹
      {1e9f, "1·10⁹"},
      {1.5e12f, "1,5·10¹²"},
      {-2.5e-7f, "\u22122,5·10⁻⁷"},
      {std::numeric_limits<float>::max(), "3,4028235·10³⁸"},
      {std::numeric_limits<float>::infinity(), "бесконечность"},
      {-std::numeric_limits<float>::infinity(), "минус бесконечность"},
      {std::numeric_limits<float>::quiet_NaN(), "не число"},
  };
  for (const Case& c : cases) EXPECT_EQ(RussianNumber(c.value), c.text) << c.value;
  EXPECT_EQ(RussianSingle(0x40B00000), "5,5");  // as the meter stores it
}

TEST(ProtocolWords, BlocksSourcesAndUnitsInWords) {
  struct Block {
    std::uint16_t reg;
    std::string words;
  };
  const Block blocks[] = {
      {258, "отопительный сезон и температура холодного источника"},
      {262, "состав архивной записи"},
      {257, "заводской номер"},
      {788, "код конфигурации"},
      {512, "перечень каналов объёмов"},
      {768, "перечень каналов температур"},
      {772, "канал температуры № 3"},
      {1040, "канал давления № 15"},
      {785, "расходомеры на входах"},
      {787, "датчики давления на входах"},
      {1281, "канал энергии № 0"},
      {4000, "регистр 4000"},
  };
  for (const Block& b : blocks) EXPECT_EQ(BlockWords(b.reg), b.words) << b.reg;

  struct Source {
    ChannelGroup group;
    std::uint8_t code;
    std::vector<std::uint8_t> digits;
    std::string words;
  };
  const Source sources[] = {
      {ChannelGroup::Volume, 3, {0, 1, 14, 14, 14, 14}, "каналы 0, 1, 14, 14, 14, 14"},
      {ChannelGroup::Temperature, 11, {2, 3}, "каналы 2, 3"},
      {ChannelGroup::Mass, 0, {1, 2, 3}, "объём 1, температура 2, давление 3"},
      {ChannelGroup::Energy,
       2,
       {0, 1, 2, 3, 4},
       "масса 0, температура 1, температура 2, давление 3, давление 4"},
  };
  for (const Source& s : sources) EXPECT_EQ(SourceWords(s.group, s.code, s.digits), s.words) << s.words;

  EXPECT_EQ(PrintedUnit("кгс/см2"), "кгс/см²");
  EXPECT_EQ(PrintedUnit("МВт*ч"), "МВт·ч");
  EXPECT_EQ(PrintedUnit("ГДж"), "ГДж");
  EXPECT_EQ(GroupUnit(ChannelGroup::Volume, "МПа", "Гкал"), "м³");
  EXPECT_EQ(GroupUnit(ChannelGroup::Pressure, "кгс/см2", "Гкал"), "кгс/см²");
  EXPECT_EQ(GroupUnit(ChannelGroup::Energy, "МПа", "кВт*ч"), "кВт·ч");
  EXPECT_EQ(GroupUnit(ChannelGroup::Energy, "МПа", ""), "");
}

// Whatever the format stores in a record's kind byte (its kinds' codes, and the code a flag sets)
// has words of its own: Russian ones, the thermometers' international type names aside, never the
// scheme's identifier.
TEST(ProtocolWords, EveryKindOfTheFormatHasWords) {
  for (const ChannelGroupRow& row : ChannelGroups) {
    const format::Member* array = format::FindMember(format::RootMembers(), row.array);
    ASSERT_NE(array, nullptr) << row.array;
    for (const format::Kind& kind : array->kinds) {
      std::vector<std::uint8_t> codes = kind.codes;
      for (const format::Field& field : kind.fields)
        if (field.encoding == format::Encoding::SetIf) codes.push_back(field.value);
      for (std::uint8_t code : codes) {
        const std::string_view words = KindWords(row.group, code);
        EXPECT_FALSE(words.empty()) << row.array << " code " << int(code);
        std::string latin;
        for (std::size_t i = 0; i < words.size(); ++i)
          if (std::isalpha(static_cast<unsigned char>(words[i])) && words.compare(i, 2, "Pt") != 0 &&
              (i == 0 || words[i - 1] != 'P'))
            latin += words[i];
        EXPECT_EQ(latin, "") << words;
      }
    }
    EXPECT_TRUE(KindWords(row.group, 200).empty());
  }
}

}  // namespace
}  // namespace velmo::testing
