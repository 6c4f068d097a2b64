/*
 * Turns the window's stored choices and a run's progress into what the controls show. Stored
 * values are checked against the start values, and the texts are built from plain fields, with no
 * toolkit.
 */
#include "app/WindowModel.h"

namespace velmo {

RememberedChoices RememberedChoices::Sanitized() const {
  RememberedChoices sound = *this;
  if (sound.speed.empty()) sound.speed = RememberedChoices{}.speed;
  // An address outside 0..255, such as 300 read back from the settings, falls back to the start
  // value 1.
  if (sound.address < 0 || sound.address > 255) sound.address = RememberedChoices{}.address;
  return sound;
}

std::string DropQuestion(const std::string& fileName) {
  return "Записать в прибор настройку из файла \"" + fileName + "\"?";
}

std::string ProgressText(const RunProgress& progress) {
  std::string text = std::to_string(progress.request);
  if (progress.total > 0) text += " из " + std::to_string(progress.total);
  return text;
}

std::string AttemptText(const RunProgress& progress) {
  // A first attempt (1, or 0 when not counted) gives an empty text, so the line shows nothing
  // until a retry.
  if (progress.attempt <= 1) return {};
  return "попытка " + std::to_string(progress.attempt) + " из " + std::to_string(progress.attempts);
}

std::string ShortStatusText(const std::string& status, const std::filesystem::path& document) {
  const std::string full = document.string();
  if (full.empty()) return status;
  const std::size_t at = status.find(full);
  if (at == std::string::npos) return status;
  std::string shorter = status;
  shorter.replace(at, full.size(), document.filename().string());
  return shorter;
}

}  // namespace velmo
