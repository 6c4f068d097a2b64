/*
 * Reads the window's remembered choices from a ChoiceStore, writes them back, and lists some of
 * them for the support file. LoadChoices starts from the struct's defaults and takes a stored
 * value only when it passes its check, so a missing or malformed entry leaves that default in
 * place. The extended view is saved as "1"/"0" but also read back from "true", the form
 * ChoiceFacts lists it in.
 */
#include "app/window/RememberedChoices.h"

#include <algorithm>
#include <cctype>

namespace velmo {

namespace {

// The length cap keeps std::stoi within int, since nine digits stay below 2^31. An address may
// have at most three digits and is then checked against 255, so "256" leaves the default 1 while
// "007" gives 7.
bool AllDigits(const std::string& text, std::size_t maxLength) {
  return !text.empty() && text.size() <= maxLength &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// A port name, a folder, a customer's name: no line breaks or other control characters, no
// endless text.
bool PlausibleText(const std::string& text) {
  // Only bytes below 0x20 and 0x7f are refused, so UTF-8 multi-byte characters pass.
  return text.size() <= 4096 &&
         std::none_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

}  // namespace

RememberedChoices LoadChoices(const ChoiceStore& store) {
  RememberedChoices choices;
  if (auto port = store.Read(PortChoiceName); port && PlausibleText(*port)) choices.port = *port;
  if (auto speed = store.Read(SpeedChoiceName); speed && AllDigits(*speed, 9)) choices.speed = *speed;
  if (auto address = store.Read(AddressChoiceName); address && AllDigits(*address, 3)) {
    const int value = std::stoi(*address);
    if (value <= 255) choices.address = value;
  }
  // Any other stored text, such as "0" or "yes", reads as false.
  if (auto view = store.Read(ExtendedViewChoiceName)) choices.extendedView = *view == "1" || *view == "true";
  if (auto folder = store.Read(DocumentFolderChoiceName); folder && PlausibleText(*folder))
    choices.documentFolder = *folder;
  if (auto document = store.Read(DocumentChoiceName); document && PlausibleText(*document))
    choices.document = *document;
  // Member pointers let the three party fields share one read and check.
  for (auto [name, field] :
       {std::pair{CustomerChoiceName, &ProtocolParty::customer},
        std::pair{SiteChoiceName, &ProtocolParty::site}, std::pair{PlaceChoiceName, &ProtocolParty::place}})
    if (auto text = store.Read(name); text && PlausibleText(*text)) choices.party.*field = *text;
  return choices;
}

// Every field is written, empty ones too, and without the checks LoadChoices applies.
void SaveChoices(ChoiceStore& store, const RememberedChoices& choices) {
  store.Write(PortChoiceName, choices.port);
  store.Write(SpeedChoiceName, choices.speed);
  store.Write(AddressChoiceName, std::to_string(choices.address));
  store.Write(ExtendedViewChoiceName, choices.extendedView ? "1" : "0");
  store.Write(DocumentFolderChoiceName, choices.documentFolder);
  store.Write(DocumentChoiceName, choices.document);
  store.Write(CustomerChoiceName, choices.party.customer);
  store.Write(SiteChoiceName, choices.party.site);
  store.Write(PlaceChoiceName, choices.party.place);
}

std::vector<std::pair<std::string, std::string>> ChoiceFacts(const RememberedChoices& choices) {
  return {{PortChoiceName, choices.port},
          {SpeedChoiceName, choices.speed},
          {AddressChoiceName, std::to_string(choices.address)},
          {ExtendedViewChoiceName, choices.extendedView ? "true" : "false"},
          {DocumentFolderChoiceName, choices.documentFolder}};
}

}  // namespace velmo
