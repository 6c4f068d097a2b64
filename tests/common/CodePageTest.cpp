#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "common/CodePage.h"
#include "tests/support/Environment.h"

namespace velmo {
namespace {

std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

TEST(CodePage, Cp1251MapsCyrillicAndSigns) {
  const CodePage cp("CP1251");
  EXPECT_EQ(cp.FromBytes("\xCF\xF0\xEE\xE2\xE5\xF0\xEA\xE0"), "Проверка");
  EXPECT_EQ(cp.FromBytes("\xA8\xB8\xB9\x88"), "Ёё№€");
  EXPECT_EQ(cp.ToBytes("Ёё№€ Яя"), "\xA8\xB8\xB9\x88 \xDF\xFF");
  EXPECT_EQ(cp.ToBytes("ASCII 0-9"), "ASCII 0-9");
}

// Every byte string survives bytes -> text -> bytes, including the bytes the code page leaves
// undefined (0x98 in CP1251; five of them in CP1252).
TEST(CodePage, AnyByteStringRoundTrips) {
  for (const char* name : {"CP1251", "CP1252", "KOI8-R"}) {
    SCOPED_TRACE(name);
    const CodePage cp(name);
    EXPECT_EQ(cp.ToBytes(cp.FromBytes(AllBytes())), AllBytes());
  }
  EXPECT_EQ(CodePage("CP1251").FromBytes("\x98"), "\xC2\x98");  // U+0098
  EXPECT_EQ(CodePage("CP1252").FromBytes("\x81\x8D"), "\xC2\x81\xC2\x8D");
}

TEST(CodePage, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  const CodePage cp("CP1251");
  EXPECT_EQ(cp.ToBytes("é日😀"), "???");
  EXPECT_EQ(cp.ToBytes("a\xFF"
                       "b"),
            "a?b");  // malformed UTF-8
  EXPECT_EQ(cp.ToBytes(""), "");
}

// A UTF-8 document decoded as CP1251 gives mojibake; re-decoding restores the text. "И" is
// D0 98, and 0x98 is the byte CP1251 leaves undefined.
TEST(CodePage, RedecodesUtf8ReadAsCp1251) {
  const CodePage cp("CP1251");
  for (const std::string text :
       {"Проверка", "ИСТОЧНИК", "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя",
        "Т1 подача", "100П", "plain"}) {
    SCOPED_TRACE(text);
    const std::string mojibake = cp.FromBytes(text);
    EXPECT_EQ(cp.Redecode(mojibake), text);
  }
  EXPECT_EQ(cp.FromBytes("Проверка"), "РџСЂРѕРІРµСЂРєР°");
  // Text that is not UTF-8 underneath: each stray byte becomes U+FFFD.
  std::string replacements;
  for (int k = 0; k < 8; ++k) replacements += "\xEF\xBF\xBD";
  EXPECT_EQ(cp.Redecode("Проверка"), replacements);
}

TEST(CodePage, RejectsUnknownAndMultiByteCodePages) {
  for (const char* name : {"NO-SUCH-CODEPAGE", "UTF-8", "UTF-16LE", "SHIFT_JIS", "CP936", ""}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(CodePage{name}, std::runtime_error);
  }
}

// Ansi() is built once per process, so each setting is tried in a fresh child process.
class AnsiCodePage : public ::testing::TestWithParam<const char*> {};

TEST_P(AnsiCodePage, FallsBackToCp1251) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* setting = GetParam();
  EXPECT_EXIT(
      {
        if (setting == nullptr)
          testing::UnsetEnv("VELMO_ANSI_CODEPAGE");
        else
          testing::SetEnv("VELMO_ANSI_CODEPAGE", setting);
        const CodePage& ansi = CodePage::Ansi();
        std::exit(ansi.Name() == "CP1251" && ansi.ToBytes("Я") == "\xDF" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

#ifdef _WIN32
// Unset (or empty, which Windows does not tell apart), it is the system's code page: see the
// Windows platform tests.
INSTANTIATE_TEST_SUITE_P(Settings, AnsiCodePage, ::testing::Values("NO-SUCH-CODEPAGE", "UTF-8"));
#else
INSTANTIATE_TEST_SUITE_P(Settings, AnsiCodePage, ::testing::Values(nullptr, "", "NO-SUCH-CODEPAGE", "UTF-8"));
#endif

TEST(CodePage, AnsiTakesASingleByteSetting) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testing::SetEnv("VELMO_ANSI_CODEPAGE", "KOI8-R");
        std::exit(CodePage::Ansi().ToBytes("Я") == "\xF1" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace velmo
