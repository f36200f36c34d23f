// What the system made of a font: the face it really uses and the height and
// width of its logical font record. A font given by its cell reports the cell
// (height and width in device units); a font given in points reports the
// negative character height in pixels and width 0 (the face's own widths),
// as logical font records do.
#pragma once
#include <string>

#include "platform/print/font.h"
#include "platform/print/page_device.h"

namespace print {

struct LogFont {
  std::string faceName;  // the face found for the font ("Liberation Sans" for "Arial")
  int height = 0;
  int width = 0;
};

// On `device`, or on the screen when it is nullptr.
LogFont GetLogFont(const Font& font, const PageDevice* device = nullptr);

}  // namespace print
