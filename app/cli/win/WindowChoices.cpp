/*
 * The window's remembered choices live in the Windows registry, under the key named here.
 */
#include "app/cli/WindowChoices.h"

#include "app/win/RegistryChoices.h"

namespace velmo {

std::unique_ptr<ChoiceStore> WindowChoiceStore() { return std::make_unique<RegistryChoiceStore>(); }

std::string WindowChoicePlace() { return "HKEY_CURRENT_USER\\Software\\VelmoConfigurator\\Window"; }

}  // namespace velmo
