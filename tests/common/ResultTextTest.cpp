#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>

#include "common/ResultText.h"

namespace velmo {
namespace {

struct Row {
  ResultCode code;
  const char* text;
};

TEST(ResultText, TableTexts) {
  const Row rows[] = {
      {0, "OK"},
      {1, "Ответ - неверный параметр"},  // system error 1 reads otherwise (below)
      {31, "Ответ - неверная команда"},
      {32, "Ответ - неверный регистр"},
      {33, "Ответ - недопустимое значение"},
      {34, "Ответ - Только чтение"},
      {-1, "Нет ответа"},
      {-2, "Ошибка CRC"},
      {-3, "Неопознанный ответ"},
      {-4, "Порт не открыт"},
      {-10, "Ошибка чтения порта"},
      {-11, "Ошибка записи в порт"},
      {-13, "Ответ - ошибка контрольной суммы"},
      {-14, "Переполнение буфера приема"},
      {-26, "Ошибка записи измерителя"},
      {-88, "Ошибка IP соединения"},
      {-99, "Неверный тип ВИРС"},
      {-100, "Неизвестный тип прибора"},
      {-201, "Ошибка измерения"},
  };
  for (const Row& row : rows) EXPECT_EQ(ResultText(row.code), row.text) << row.code;
}

TEST(ResultText, ExceptionCodesFiveToThirtyThree) {
  EXPECT_EQ(ResultText(35), "Ответ - ошибка 5");
  EXPECT_EQ(ResultText(39), "Ответ - ошибка 9");
  EXPECT_EQ(ResultText(63), "Ответ - ошибка 33");
}

TEST(ResultText, OtherCodesNameTheNumberAndTheSystemText) {
#ifdef _WIN32
  // Error 5, access denied, as a refused port write reports it; the text is in the system's
  // language, so only its presence is checked here.
  EXPECT_EQ(ResultText(5), "ошибка 5 (" + SystemErrorText(5) + ")");
  EXPECT_FALSE(SystemErrorText(5).empty());
#else
  // The errors a serial port meets read in the operator's language whatever the locale; any
  // other keeps the C library's words (EPIPE, below).
  std::setlocale(LC_MESSAGES, "C");
  EXPECT_EQ(ResultText(EACCES), "ошибка 13 (Отказано в доступе)");
  EXPECT_EQ(ResultText(ResultCode::SystemError(EIO)), "ошибка 5 (Ошибка ввода-вывода)");
  EXPECT_EQ(ResultText(ResultCode::SystemError(ENXIO)), "ошибка 6 (Нет такого устройства или адреса)");
#endif
  EXPECT_EQ(ResultText(64), "ошибка 64 (" + SystemErrorText(64) + ")");
  EXPECT_FALSE(SystemErrorText(64).empty());
  EXPECT_EQ(ResultText(30), "ошибка 30 (" + SystemErrorText(30) + ")");
  // Negative codes never carry a system text.
  for (const std::int32_t code : {-12, -27, -28, -5000})
    EXPECT_EQ(ResultText(code), "ошибка " + std::to_string(code) + " ()");
  EXPECT_EQ(ResultText(-12), "ошибка -12 ()");
}

TEST(ResultText, SystemErrorsNeverReadAsTableCodes) {
#ifndef _WIN32
  std::setlocale(LC_MESSAGES, "C");
#endif
  // The numbers the table gives meter answers to: as system errors they name the system's text.
  for (const int error : {1, EPIPE, ERANGE, 35}) {
    const ResultCode code = ResultCode::SystemError(error);
    EXPECT_TRUE(code);
    EXPECT_NE(code, ResultCode(error));
    EXPECT_EQ(ResultText(code), "ошибка " + std::to_string(error) + " (" + SystemErrorText(error) + ")");
  }
#ifndef _WIN32  // Windows error 32 is a sharing violation, in the system's language
  EXPECT_EQ(ResultText(ResultCode::SystemError(EPIPE)), "ошибка 32 (Broken pipe)");
#endif
  EXPECT_EQ(ResultCode::MeterException(2), ResultCode(32));
  EXPECT_EQ(ResultText(ResultCode::MeterException(2)), "Ответ - неверный регистр");
  EXPECT_FALSE(ResultCode(0));
}

TEST(ResultText, SystemTextsEndWithoutFullStopOrBlank) {
  for (int error = 1; error < 200; ++error) {
    const std::string text = SystemErrorText(error);
    if (text.empty()) continue;
    EXPECT_NE(text.back(), '.') << error;
    EXPECT_GE(static_cast<unsigned char>(text.back()), 33) << error;
  }
}

}  // namespace
}  // namespace velmo
