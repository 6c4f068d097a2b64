#pragma once
// The five channel steps, one per row of the register map's channel groups: each turns the
// descriptions of its group's array of the configuration document into the group's images. The
// run announces the step, calls it with the array, and on success sends the group with its group
// write. The steps show and log nothing.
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

// `array` is the document's array of the group (volumes, temperatures, ...). utf8Mode: the run's
// UTF-8 mode. Throws ConversionError.
StepResult FillChannels(ChannelGroup group, const Json& array, bool utf8Mode, const CodePage& codePage,
                        ChannelImages& images);

}  // namespace velmo
