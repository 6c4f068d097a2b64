#pragma once
// The protocol's words: how a customer who never saw the scheme reads a channel kind, a block of
// the meter, a unit and a number. Each fact is a row of one table here, so that the page says it
// the same way wherever it comes up; the page lays them out (ProtocolPage) and the meter's bytes
// are read elsewhere (AcceptedValues).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "meter/RegisterMap.h"

namespace velmo {

// A number as a Russian reader writes it: the shortest decimal that reads back as the same single
// (what the meter holds), with a decimal comma, no ",0" on a whole number, the digits of a whole
// part of five or more grouped by three with a no-break space, a minus sign for a negative; below
// 0,0001 or from a thousand million on as a power of ten ("1,5·10¹²"), and never more digits than
// the single holds (999 999 940, not 999 999 936). Infinities and NaN, which a meter may hold, in
// words.
std::string RussianNumber(float value);
// The same for a single's bits as the meter stores them.
std::string RussianSingle(std::uint32_t bits);

// What a channel of the group whose record holds kind `code` is, in plain words ("разность
// объёмов", "термометр сопротивления Pt100"); empty when no kind of the group stores that code.
std::string_view KindWords(ChannelGroup group, std::uint8_t code);

// What the digits of a computed channel name, in its words: "каналы 0, 1, 2, 3, 4, 5", or for the
// kinds whose digits each have a part "объём 1, температура 2, давление 3".
std::string SourceWords(ChannelGroup group, std::uint8_t code, std::span<const std::uint8_t> digits);

// The group in a heading ("Объёмы") and in a list ("каналы объёмов").
std::string_view GroupTitle(ChannelGroup group);
std::string_view GroupChannels(ChannelGroup group);
// The unit the group's channels count in; the unit blocks name those of pressures and energies
// (`pressureUnit`, `heatUnit` as the format names them, empty when not known), the others are
// fixed. Empty when not known.
std::string GroupUnit(ChannelGroup group, std::string_view pressureUnit, std::string_view heatUnit);
// A unit's name as the format writes it ("кгс/см2", "МВт*ч"), as it is printed ("кгс/см²",
// "МВт·ч").
std::string PrintedUnit(std::string_view formatName);

// A block of the meter as a customer reads it: "состав архивной записи", "канал объёма № 3",
// "перечень каналов температур", "датчики давления на входах"; "регистр 4000" for one the
// register map does not know.
std::string BlockWords(std::uint16_t reg);

}  // namespace velmo
