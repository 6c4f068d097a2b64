// The channel kinds' rows: how a param_type finds its kind and code, and the rules a row must
// keep for the steps that walk it and the listings that name its codes.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "document/FormatDescription.h"

namespace velmo::format {
namespace {

const Member& Array(std::string_view name) { return *FindMember(RootMembers(), name); }

TEST(KindRows, AParamTypeFindsItsKindAndCodeExactly) {
  struct Row {
    const char* array;
    const char* name;
    std::optional<int> code;  // nothing: no kind
  } rows[] = {
      {"temperatures", "Pt100", 5},   {"temperatures", "pt100", {}}, {"temperatures", "100П", 1},
      {"temperatures", "500П", 2},    {"temperatures", "Pt500", 6},  {"temperatures", "", {}},
      {"temperatures", "Pt100 ", {}}, {"temperatures", "PT100", {}}, {"temperatures", "coldSourceT", 9},
      {"heats", "calcQmax", 3},       {"heats", "deltaQ", 1},        {"pressures", "0-5mA", 2},
      {"volumes", "V_max_h", 7},      {"volumes", "water_meter", 0}, {"volumes", "4-20mA", {}},
  };
  for (const Row& row : rows) {
    std::uint8_t code = 0xEE;
    const Kind* kind = FindKind(Array(row.array), row.name, &code);
    ASSERT_EQ(kind != nullptr, row.code.has_value()) << row.array << " " << row.name;
    if (row.code) {
      EXPECT_EQ(code, *row.code) << row.array << " " << row.name;
    }
  }
}

// A row's fields read members its kind has, in ascending offset order per record (a text that
// fills its field puts its zero into the next one, which must be written after it); each name has
// a code, and no two names of an array (nor a flag's code) share one, so a record's code names
// one kind.
TEST(KindRows, EveryRowIsWellFormed) {
  for (const Member& array : RootMembers()) {
    if (array.kinds.empty()) continue;
    std::map<int, std::string> codes;
    for (const Kind& kind : array.kinds) {
      const std::string where = std::string(array.name) + " " + std::string(kind.names.front());
      ASSERT_EQ(kind.codes.size(), kind.names.size()) << where;
      for (std::size_t i = 0; i < kind.names.size(); ++i)
        EXPECT_TRUE(codes.emplace(kind.codes[i], kind.names[i]).second)
            << where << " code " << +kind.codes[i];
      std::map<Record, int> lastOffset;
      for (const Field& field : kind.fields) {
        const std::string at = where + " offset " + std::to_string(field.offset);
        EXPECT_GE(int{field.offset}, lastOffset.count(field.record) ? lastOffset[field.record] : 0) << at;
        lastOffset[field.record] = field.offset;
        if (field.encoding == Encoding::Code || field.encoding == Encoding::Fixed) {
          EXPECT_TRUE(field.member.empty()) << at;
          continue;
        }
        EXPECT_NE(FindMember(kind.members, field.member), nullptr) << at << " " << field.member;
        if (field.encoding == Encoding::SetIf) {
          EXPECT_TRUE(codes.emplace(field.value, "flag").second) << at;
        }
      }
      EXPECT_FALSE(kind.fields.empty()) << where;
      EXPECT_EQ(kind.fields.front().encoding, Encoding::Code) << where;
    }
  }
}

// The general blocks' rows read members the root (or an object in it) has, each block's fields in
// ascending offset order.
TEST(KindRows, EveryBlockRowReadsADescribedMember) {
  std::map<Block, int> lastOffset;
  for (const BlockField& field : BlockFields()) {
    const std::string path(field.path);
    const std::size_t dot = path.find('.');
    const Member* member = FindMember(RootMembers(), path.substr(0, dot));
    if (member != nullptr && dot != std::string::npos)
      member = FindMember(member->members, path.substr(dot + 1));
    EXPECT_NE(member, nullptr) << path;
    EXPECT_GE(int{field.offset}, lastOffset.count(field.block) ? lastOffset[field.block] : 0) << path;
    lastOffset[field.block] = field.offset;
  }
}

}  // namespace
}  // namespace velmo::format
