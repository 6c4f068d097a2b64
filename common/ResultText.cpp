#include "common/ResultText.h"

#include <ostream>
#include <string_view>

#include "platform/SystemErrorText.h"

namespace velmo {

namespace {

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
    {32, "Ответ - неверный регистр"},
    {33, "Ответ - недопустимое значение"},
    {34, "Ответ - Только чтение"},
    {-1, "Нет ответа"},
    {-2, "Ошибка CRC"},
    {-3, "Неопознанный ответ"},
    {-4, "Порт не открыт"},
    {-5, "Неверный номер порта"},
    {-6, "Неверный параметр"},
    {-7, "Не выбран эталонный расходомер"},
    {-8, "Ошибка насоса"},
    {-9, "Ошибка записи параметра"},
    {-10, "Ошибка чтения порта"},
    {-11, "Ошибка записи в порт"},
    {-13, "Ответ - ошибка контрольной суммы"},
    {-14, "Переполнение буфера приема"},
    {-15, "Операция прервана"},
    {-16, "Ошибка установки DTR"},
    {-17, "Ошибка снятия DTR"},
    {-18, "Ошибка автоустановки порога"},
    {-19, "Неверный тип прибора"},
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
    {-100, "Неизвестный тип прибора"},
    {-201, "Ошибка измерения"},
};

}  // namespace

std::string SystemErrorText(int error) {
  std::string result = SystemErrorMessage(error);
  while (!result.empty() && (result.back() == '.' || static_cast<unsigned char>(result.back()) < 33))
    result.pop_back();
  return result;
}

std::string ResultText(ResultCode result) {
  const std::int32_t code = result.Number();
  if (result.IsSystemError()) return "ошибка " + std::to_string(code) + " (" + SystemErrorText(code) + ")";
  for (const Entry& e : kTable)
    if (e.code == code) return std::string(e.text);
  if (code >= 35 && code <= 63) return "Ответ - ошибка " + std::to_string(code - 30);
  const std::string system = code > 0 ? SystemErrorText(code) : std::string();
  return "ошибка " + std::to_string(code) + " (" + system + ")";
}

std::ostream& operator<<(std::ostream& out, const ResultCode& code) {
  if (code.IsSystemError()) out << "system error ";
  return out << code.Number();
}

}  // namespace velmo
