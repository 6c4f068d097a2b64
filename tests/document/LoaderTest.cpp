// From the bytes of a file to a checked document: the encodings, the order of the checks and
// their messages.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include "common/CodePage.h"
#include "common/Unicode.h"
#include "document/DocumentLoader.h"
#include "document/DocumentReads.h"

namespace velmo {
namespace {

using namespace std::string_literals;

const CodePage& Cp1251() {
  static const CodePage codePage("CP1251");
  return codePage;
}

// One document with Cyrillic texts, a comment and text behind the object.
const std::string kDocument = R"({
  // схема узла учёта
  code: "ТС-01", code_num: 7, rustest: 'Проверка', discription: "Узел учёта",
  subsystem_title: {subsystem1: "Отопление"},
  volumes: [{param_index: 0, param_type: "water_meter", description: "Подача", num_of_chan: 1}]
} хвост)";

TEST(DocumentLoader, OneDocumentInEveryEncodingReadsAlike) {
  const std::string utf16 = Utf8ToUtf16Le(kDocument);
  const std::string withBom = "\xFF\xFE" + utf16;
  const std::string ansi = Cp1251().ToBytes(kDocument);
  ASSERT_EQ(Cp1251().FromBytes(ansi), kDocument);

  LoadedDocument reference = LoadDocumentBytes(withBom, Cp1251());
  ASSERT_TRUE(reference.ok) << reference.failure;
  EXPECT_FALSE(reference.utf8Mode);
  EXPECT_EQ(doc::Text(reference.root, "subsystem_title.subsystem1"), "Отопление");
  EXPECT_EQ(doc::Text(*doc::Elements(reference.root, "volumes").at(0), "description"), "Подача");

  for (const std::string* bytes : {&utf16, &ansi}) {
    LoadedDocument loaded = LoadDocumentBytes(*bytes, Cp1251());
    ASSERT_TRUE(loaded.ok) << loaded.failure;
    EXPECT_FALSE(loaded.utf8Mode);
    EXPECT_EQ(loaded.root, reference.root);
  }
}

TEST(DocumentLoader, Utf8DocumentTurnsUtf8ModeOnWithOrWithoutByteOrderMark) {
  // The 8-bit reading of UTF-8 bytes: every Cyrillic letter arrives as two ANSI characters,
  // which the run re-decodes where it needs the real text.
  for (const std::string& bytes : {kDocument, "\xEF\xBB\xBF" + kDocument}) {
    LoadedDocument loaded = LoadDocumentBytes(bytes, Cp1251());
    ASSERT_TRUE(loaded.ok) << loaded.failure;
    EXPECT_TRUE(loaded.utf8Mode);
    std::string title = doc::Text(loaded.root, "subsystem_title.subsystem1");
    EXPECT_EQ(title, Cp1251().FromBytes("Отопление"));
    EXPECT_EQ(Cp1251().Redecode(title), "Отопление");
    EXPECT_EQ(doc::Text(loaded.root, "code"), Cp1251().FromBytes("ТС-01"));
  }
}

TEST(DocumentLoader, Utf16SurrogatesDecode) {
  // "😀" as a pair, then a lone high surrogate, inside a UTF-16LE document without a BOM.
  std::string bytes = Utf8ToUtf16Le("{code:'x', rustest:'Проверка', t:'");
  bytes += std::string("\x3D\xD8\x00\xDE", 4) + std::string("\x3D\xD8", 2) + std::string("a\0'\0}\0", 6);
  LoadedDocument loaded = LoadDocumentBytes(bytes, Cp1251());
  ASSERT_TRUE(loaded.ok) << loaded.failure;
  EXPECT_EQ(doc::Text(loaded.root, "t"), "😀\uFFFDa");
}

TEST(DocumentLoader, FailuresInTheirOrder) {
  struct Case {
    std::string bytes;
    std::string failure;
  } cases[] = {
      {"", "Ошибка парсинга"},
      {"{", "Ошибка парсинга"},
      {"{}", "Ошибка парсинга"},
      {"[1]", "Ошибка парсинга"},  // shorter than four bytes, though it is JSON
      {"{code: 'x', rustest: 'Проверка'", "Ошибка парсинга"},
      {"not json at all", "Ошибка парсинга"},
      {"{c:\0 code:'x', rustest:'Проверка'}"s, "Ошибка парсинга"},  // zero 4th byte: UTF-16
      {"{rustest: 'Проверка'}", "Отсутствует код схемы"},
      {"{code: null, rustest: 'Проверка'}", "Отсутствует код схемы"},
      {"{code: '', rustest: 'Проверка'}", "Отсутствует код схемы"},
      {"{Code: 'x', rustest: 'Проверка'}", "Отсутствует код схемы"},
      {"[{code: 'x', rustest: 'Проверка'}]", "Отсутствует код схемы"},
      {"12345", "Отсутствует код схемы"},
      {"{code: 'x'}", "Неверный параметр\r\"rustest\": \"\""},
      {"{code: 'x', rustest: 'проверка'}", "Неверный параметр\r\"rustest\": \"проверка\""},
      {"{code: 'x', rustest: 12}", "Неверный параметр\r\"rustest\": \"12\""},
      {"{code: 'x', rustest: {a: 'б'}}", "Неверный параметр\r\"rustest\": \"{\"a\":\"б\"}\""},
      // The document's control characters come out escaped; the notice keeps its own CR.
      {"{code: 'x', rustest: 'a\\nb\\u0000\\u001b[2J'}",
       "Неверный параметр\r\"rustest\": \"a\\nb\\u0000\\u001b[2J\""},
      {"{code: 0, rustest: 'Проверка'}", ""},
      {"{code: 'x', rustest: 'Проверка', code: ''}", "Отсутствует код схемы"},
  };
  for (const auto& c : cases) {
    LoadedDocument loaded = LoadDocumentBytes(Cp1251().ToBytes(c.bytes), Cp1251());
    EXPECT_EQ(loaded.ok, c.failure.empty()) << c.bytes;
    EXPECT_EQ(loaded.failure, c.failure) << c.bytes;
  }
}

TEST(DocumentLoader, FileThatCannotBeReadThrowsNamingIt) {
  auto folder = std::filesystem::temp_directory_path() / "velmo_loader_test";
  std::filesystem::create_directories(folder);
  auto file = folder / "схема.json";
  {
    std::ofstream out(file, std::ios::binary);
    out << Utf8ToUtf16Le(kDocument);
  }
  LoadedDocument loaded = LoadDocumentFile(file, Cp1251());
  EXPECT_TRUE(loaded.ok) << loaded.failure;

  for (const auto& bad : {folder / "missing.json", folder}) {
    try {
      LoadDocumentFile(bad, Cp1251());
      ADD_FAILURE() << bad;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
    }
  }
  std::filesystem::remove_all(folder);
}

// A pipe would make the run wait for a writer, a device would be read until the memory runs out;
// a huge file would fill it. Each ends at once with what is wrong.
TEST(DocumentLoader, OnlyRegularFilesUpToTheLimitAreRead) {
  // Other builds may run this test at the same time.
  auto folder = std::filesystem::temp_directory_path() /
                ("velmo_loader_hostile_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(folder);
  const auto huge = folder / "huge.json";
  std::ofstream(huge, std::ios::binary) << "{code: 'x', rustest: 'Проверка'}";
  std::filesystem::resize_file(huge, 100u << 20);  // sparse: no disk is used
  struct Case {
    std::filesystem::path file;
    const char* reason;
  };
  std::vector<Case> cases = {{folder, "не обычный файл"}, {huge, "файл больше 64 МБ"}};
#ifndef _WIN32
  const auto fifo = folder / "pipe.json";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  cases.push_back({fifo, "не обычный файл"});
  cases.push_back({"/dev/zero", "не обычный файл"});
#endif
  for (const Case& c : cases) {
    try {
      ReadDocumentFile(c.file);
      ADD_FAILURE() << c.file;
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.file.string()), std::string::npos) << what;
      EXPECT_NE(what.find(c.reason), std::string::npos) << what;
    }
  }
  std::filesystem::resize_file(huge, MaxDocumentBytes);
  EXPECT_EQ(ReadDocumentFile(huge).size(), MaxDocumentBytes);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace velmo
