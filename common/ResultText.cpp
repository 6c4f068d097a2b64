/*
 * Turns a ResultCode into the operator's text. A system error is checked before the table, because
 * its numbers overlap the meter's exception codes. Other codes are looked up in kTable. Exception
 * replies without an entry get a generic text, and any code left is shown with its number.
 */
#include "common/ResultText.h"

#include <ostream>
#include <string_view>

#include "platform/SystemErrorText.h"

namespace velmo {

namespace {

// One row of the table: a code and its fixed text.
struct Entry {
  std::int32_t code;
  std::string_view text;
};

// One vocabulary for every module, including codes this program never produces: the texts
// are shared with the meter's other tools.
constexpr Entry kTable[] = {
    {0, "OK"},
    {1, "Ответ - неверный параметр"},
    {31, "Ответ - неверная команда"},
    {results::IllegalAddress.Number(), "Ответ - неверный регистр"},
    {33, "Ответ - недопустимое значение"},
    {results::ReadOnly.Number(), "Ответ - Только чтение"},
    {results::NoReply.Number(), "Нет ответа"},
    {results::BadCrc.Number(), "Ошибка CRC"},
    {results::UnknownReply.Number(), "Неопознанный ответ"},
    {results::PortNotOpen.Number(), "Порт не открыт"},
    {-5, "Неверный номер порта"},
    {results::BadParameter.Number(), "Неверный параметр"},
    {-7, "Не выбран эталонный расходомер"},
    {-8, "Ошибка насоса"},
    {-9, "Ошибка записи параметра"},
    {results::PortReadFailed.Number(), "Ошибка чтения порта"},
    {results::PortWriteFailed.Number(), "Ошибка записи в порт"},
    {-13, "Ответ - ошибка контрольной суммы"},
    {results::ReceiveOverflow.Number(), "Переполнение буфера приема"},
    {results::Interrupted.Number(), "Операция прервана"},
    {-16, "Ошибка установки DTR"},
    {-17, "Ошибка снятия DTR"},
    {-18, "Ошибка автоустановки порога"},
    {results::WrongMeterType.Number(), "Неверный тип прибора"},
    {-20, "Недостаточно данных"},
    {-21, "Ошибка насоса ErrorClear"},
    {-22, "Ошибка насоса ShutDown"},
    {-23, "Ошибка насоса SwitchOn"},
    {-24, "Ошибка насоса Enable"},
    {-25, "Ошибка чтения измерителя"},
    {-26, "Ошибка записи измерителя"},
    {-88, "Ошибка IP соединения"},
    {-90, "Ошибка разбора журнала"},
    {-91, "Ошибка разбора архива"},
    {-99, "Неверный тип ВИРС"},
    {results::UnknownMeterType.Number(), "Неизвестный тип прибора"},
    {-201, "Ошибка измерения"},
};

}  // namespace

namespace {

std::string Trimmed(std::string text) {
  // Drops trailing full stops, spaces and control characters, so "Access denied.\r\n" becomes
  // "Access denied".
  while (!text.empty() && (text.back() == '.' || static_cast<unsigned char>(text.back()) < 33))
    text.pop_back();
  return text;
}

}  // namespace

std::string SystemErrorText(int error) { return Trimmed(SystemErrorMessage(error)); }

std::string RuntimeErrorText(int error) { return Trimmed(RuntimeErrorMessage(error)); }

std::string ResultText(ResultCode result) {
  const std::int32_t code = result.Number();
  // A system error 32 reads "ошибка 32 (...)", while a plain 32, IllegalAddress, is found in the
  // table as "Ответ - неверный регистр".
  if (result.IsSystemError()) return "ошибка " + std::to_string(code) + " (" + SystemErrorText(code) + ")";
  for (const Entry& e : kTable)
    if (e.code == code) return std::string(e.text);
  // Codes 35 to 63 that the table lacks show the exception code, so 35 gives "Ответ - ошибка 5".
  if (code >= 35 && code <= 63) return "Ответ - ошибка " + std::to_string(code - 30);
  // Only a positive number asks the system for a text, so an unlisted negative code such as -50
  // reads "ошибка -50 ()".
  const std::string system = code > 0 ? SystemErrorText(code) : std::string();
  return "ошибка " + std::to_string(code) + " (" + system + ")";
}

std::ostream& operator<<(std::ostream& out, const ResultCode& code) {
  // Only codes built by SystemError get the "system error " prefix.
  if (code.IsSystemError()) out << "system error ";
  return out << code.Number();
}

}  // namespace velmo
