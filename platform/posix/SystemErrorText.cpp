#include "platform/SystemErrorText.h"

#include <cerrno>
#include <cstring>

namespace velmo {

namespace {

// strerror_r comes in two shapes: the XSI one returns a status and fills the buffer, the GNU
// one returns the text (which may or may not be the buffer). Overloading picks the right one.
[[maybe_unused]] const char* StrerrorResult(int status, const char* buffer) {
  return status == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* StrerrorResult(const char* text, const char*) { return text; }

// The errors a serial port (and a file beside it) meets, in the operator's language: the C
// library answers in English unless a Russian locale is both installed and in force, and the
// program's every other word is Russian. Any other error keeps the library's own text.
const char* RussianText(int error) {
  static constexpr struct {
    int error;
    const char* text;
  } kTexts[] = {
      {EPERM, "Операция не позволена"},
      {ENOENT, "Нет такого файла или каталога"},
      {EINTR, "Прерван системный вызов"},
      {EIO, "Ошибка ввода-вывода"},
      {ENXIO, "Нет такого устройства или адреса"},
      {EBADF, "Неверный дескриптор файла"},
      {EAGAIN, "Ресурс временно недоступен"},
      {EACCES, "Отказано в доступе"},
      {EBUSY, "Устройство или ресурс занято"},
      {ENODEV, "Нет такого устройства"},
      {ENOTDIR, "Это не каталог"},
      {EISDIR, "Это каталог"},
      {EINVAL, "Недопустимый аргумент"},
      {ENOTTY, "Это устройство не терминал"},
      {ENOSPC, "Нет места на устройстве"},
      {EROFS, "Файловая система только для чтения"},
      {ETIMEDOUT, "Время ожидания истекло"},
  };
  for (const auto& entry : kTexts)
    if (entry.error == error) return entry.text;
  return nullptr;
}

}  // namespace

std::string SystemErrorMessage(int error) {
  if (const char* text = RussianText(error)) return text;
  char buffer[512] = {};
  const char* text = StrerrorResult(strerror_r(error, buffer, sizeof buffer), buffer);
  return text != nullptr ? std::string(text) : std::string();
}

std::string RuntimeErrorMessage(int error) { return SystemErrorMessage(error); }

}  // namespace velmo
