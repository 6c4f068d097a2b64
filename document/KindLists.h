#pragma once
// The fixed kind lists: a sensor or calculation kind's slot number is the kind code the meter
// stores for the channel. Empty slots match no kind.
#include <array>
#include <string_view>

namespace velmo {

inline constexpr std::array<std::string_view, 8> TemperatureSensorKinds = {
    "", "100П", "500П", "", "", "Pt100", "Pt500", ""};
inline constexpr std::array<std::string_view, 3> PressureSensorKinds = {"4-20mA", "0-20mA", "0-5mA"};
inline constexpr std::array<std::string_view, 4> EnergyCalcKinds = {"calcQ", "", "calcQmin", "calcQmax"};

}  // namespace velmo
