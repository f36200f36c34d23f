// Lines on the page a Printer is drawing (inside its PrinterExpose), in
// canvas units: origin at the bottom left, y growing upwards. A line is one
// device unit thick; a horizontal line at y covers the units from y to y + 1,
// and, as with MoveTo/LineTo, the end point itself is not drawn.
#pragma once
#include "platform/print/geometry.h"

namespace print {

class Printer;

void DrawLine(Printer& printer, Point from, Point to);

}  // namespace print
