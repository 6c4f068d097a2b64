/*
 * Turns an OpenProblem into the operator's words for why a port did not open, and builds the
 * sentence shown when a port's adapter was lost and did not come back.
 */
#include "modbus/OpenProblemText.h"

#include "common/ResultText.h"
#include "common/Unicode.h"

namespace velmo {

// `speed` is used only for SpeedRefused, where it names the rate that was asked for.
std::string OpenProblemText(const OpenProblem& problem, std::int32_t speed) {
  switch (problem.kind) {
    case OpenProblem::Kind::None:
      return {};
    case OpenProblem::Kind::Busy:
      // A positive holder adds the holding process's id to the text; otherwise the busy text names
      // no process.
      return problem.holder > 0
                 ? "порт занят другой программой (процесс " + std::to_string(problem.holder) + ")"
                 : std::string("порт занят другой программой");
    case OpenProblem::Kind::Missing:
      return "порта нет в системе (адаптер отключён?)";
    case OpenProblem::Kind::NoPermission:
      return problem.group.empty() ? std::string("нет прав на порт")
                                   : "нет прав на порт: пользователь не входит в группу " + problem.group;
    case OpenProblem::Kind::SpeedRefused:
      return "порт не принимает скорость " + std::to_string(speed) +
             (problem.driverSpeed > 0 ? " (драйвер оставил " + std::to_string(problem.driverSpeed) + ")"
                                      : "");
    case OpenProblem::Kind::NoDevice:
      return "за портом нет устройства (система знает только имя порта)";
    case OpenProblem::Kind::Other:
      break;
  }
  // Other, and any kind not matched above, gives the system error number, followed by the system's
  // own text in parentheses only when SystemErrorText returns one.
  const std::string text = SystemErrorText(problem.systemError);
  return "ошибка " + std::to_string(problem.systemError) + (text.empty() ? std::string() : " (" + text + ")");
}

std::string LostAdapterText(const std::string& port) {
  // The port name goes through EscapeControls before it is put into the sentence.
  return "Адаптер порта " + EscapeControls(port) +
         " отключён или не найден. Проверьте кабель, подключите адаптер снова, выберите порт заново и "
         "повторите операцию.";
}

}  // namespace velmo
