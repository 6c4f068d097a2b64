#include "modbus/OpenProblemText.h"

#include "common/ResultText.h"

namespace velmo {

std::string OpenProblemText(const OpenProblem& problem, std::int32_t speed) {
  switch (problem.kind) {
    case OpenProblem::Kind::None:
      return {};
    case OpenProblem::Kind::Busy:
      return "порт занят другой программой";
    case OpenProblem::Kind::Missing:
      return "порта нет в системе (адаптер отключён?)";
    case OpenProblem::Kind::NoPermission:
      return problem.group.empty() ? std::string("нет прав на порт")
                                   : "нет прав на порт: пользователь не входит в группу " + problem.group;
    case OpenProblem::Kind::SpeedRefused:
      return "порт не принимает скорость " + std::to_string(speed);
    case OpenProblem::Kind::Other:
      break;
  }
  const std::string text = SystemErrorText(problem.systemError);
  return "ошибка " + std::to_string(problem.systemError) + (text.empty() ? std::string() : " (" + text + ")");
}

}  // namespace velmo
