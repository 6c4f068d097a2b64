#pragma once
// The five channel steps: each turns the descriptions of one channel array of the configuration
// document into its group's images. The run announces the step, calls it with the array, and on
// success sends the group with its group write. The steps show and log nothing.
#include <string>

#include "document/Json.h"
#include "meter/BlockImages.h"

namespace velmo {

class CodePage;

// A failure the run reports and logs ("Неизвестный тип объема: Water_meter", an index out of
// range, ...). ok == true: go on with the group write.
struct StepResult {
  bool ok = true;
  std::string failure;
};

// `array` is the document's channel array (volumes, temperatures, ...). utf8Mode: the run's
// UTF-8 mode. Throws ConversionError.
StepResult FillVolumeChannels(const Json& array, bool utf8Mode, const CodePage& codePage, ChannelImages& images);
StepResult FillTemperatureChannels(const Json& array, bool utf8Mode, const CodePage& codePage, ChannelImages& images);
StepResult FillPressureChannels(const Json& array, bool utf8Mode, const CodePage& codePage, ChannelImages& images);
StepResult FillMassChannels(const Json& array, bool utf8Mode, const CodePage& codePage, ChannelImages& images);
StepResult FillEnergyChannels(const Json& array, bool utf8Mode, const CodePage& codePage, ChannelImages& images);

}  // namespace velmo
