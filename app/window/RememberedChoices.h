#pragma once
// What the window remembers between launches: the port, the speed, the address, the view and
// the folder of the last document. Each window keeps them where its system keeps such things
// (a settings file on Linux, the current user's registry key on Windows) through ChoiceStore;
// what is read back is checked here, so a damaged or hand-edited value falls back to the value
// the window starts with.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ChoiceStore.h"
#include "protocol/ProtocolPage.h"

namespace velmo {

struct RememberedChoices {
  std::string port;             // as the port box held it; empty: none chosen
  std::string speed = "19200";  // the speed box's text
  int address = 1;
  bool extendedView = false;
  std::string documentFolder;  // UTF-8; empty: the file dialog's own choice
  std::string document;        // UTF-8: the last document's whole path, chosen again in the dialog
  ProtocolParty party;         // the protocol's customer, site and place, as last given
  bool operator==(const RememberedChoices&) const = default;
};

// The names under which the choices are kept.
inline constexpr char PortChoiceName[] = "port";
inline constexpr char SpeedChoiceName[] = "speed";
inline constexpr char AddressChoiceName[] = "address";
inline constexpr char ExtendedViewChoiceName[] = "extendedView";
inline constexpr char DocumentFolderChoiceName[] = "documentFolder";
inline constexpr char DocumentChoiceName[] = "document";
inline constexpr char CustomerChoiceName[] = "protocolCustomer";
inline constexpr char SiteChoiceName[] = "protocolSite";
inline constexpr char PlaceChoiceName[] = "protocolPlace";

RememberedChoices LoadChoices(const ChoiceStore& store);
// The choices by name as the support file lists them (the last document's path and the
// customer's names left out).
std::vector<std::pair<std::string, std::string>> ChoiceFacts(const RememberedChoices& choices);
void SaveChoices(ChoiceStore& store, const RememberedChoices& choices);

}  // namespace velmo
