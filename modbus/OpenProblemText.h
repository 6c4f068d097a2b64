#pragma once
// Why a port could not be opened, in the operator's words: logged and shown beside the described
// "ошибка открытия" / "ошибка настройки" and "Порт не открыт".
#include <cstdint>
#include <string>

#include "platform/SerialPort.h"

namespace velmo {

// Empty for OpenProblem::Kind::None.
std::string OpenProblemText(const OpenProblem& problem, std::int32_t speed);

// The port's adapter went away and did not come back when the port was opened anew: what
// happened and what to do, for an operator who does not read system errors.
std::string LostAdapterText(const std::string& port);

}  // namespace velmo
