/*
 * Checks the port, speed and address a run would use, in that order, and gives back only the first
 * problem found: an error notice tied to the box that holds it. Nothing comes back when all three
 * can be used. The port name must not be blank and must pass the caller's `portThere` test. The
 * speed must be decimal text within the serial limits, and the address must lie within the meter
 * address range.
 */
#include "app/window/StartChecks.h"

#include <algorithm>
#include <cstdint>

#include "common/SpeedText.h"
#include "common/Unicode.h"

namespace velmo {

namespace {

ChoiceProblem Problem(MainControl box, std::string text, std::string detail) {
  return {box, {NoticeKind::Error, std::move(text), false, std::move(detail)}};
}

bool IsBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

}  // namespace

std::optional<ChoiceProblem> CheckLineChoices(const LineChoices& choices,
                                              const std::function<bool(const std::string& port)>& portThere) {
  // Only spaces and tabs count as blank. An empty name is blank too, because all_of over no
  // characters is true, so `portThere` never sees an empty name.
  if (IsBlank(choices.port))
    return Problem(MainControl::cbCOM, "Не выбран COM порт", "Выберите порт из списка.");
  if (!portThere(choices.port))
    return Problem(MainControl::cbCOM, "Порт \"" + EscapeControls(choices.port) + "\" не найден",
                   "Проверьте, что адаптер подключён, и выберите порт из списка.");

  // A sign and decimal digits, nothing else: "19 200" and "19200x" are not numbers.
  const std::string& speed = choices.speed;
  if (!IsDecimalText(speed, SpeedSign::Allowed))
    return Problem(MainControl::cbSpeed, "Скорость \"" + EscapeControls(speed) + "\" — не число",
                   "Укажите скорость цифрами, без пробелов, например 19200.");
  // When DecimalValue yields nothing after the text check, the speed is reported as inadmissible,
  // just like a value outside the limits.
  const std::optional<std::int64_t> value = DecimalValue(speed, SpeedSign::Allowed);
  if (!value || *value < MinimumSpeed || *value > MaximumSpeed)
    return Problem(MainControl::cbSpeed, "Недопустимая скорость " + EscapeControls(speed),
                   "Скорость порта: от " + std::to_string(MinimumSpeed) + " до " +
                       std::to_string(MaximumSpeed) + " бод.");

  if (choices.address < AddressMinimum || choices.address > AddressMaximum)
    return Problem(MainControl::SpinEdit1, "Недопустимый адрес " + std::to_string(choices.address),
                   "Адрес прибора: от " + std::to_string(AddressMinimum) + " до " +
                       std::to_string(AddressMaximum) + ".");
  return std::nullopt;
}

}  // namespace velmo
