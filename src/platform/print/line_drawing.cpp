/*
 * Draws a line one unit wide, as a filled box when it is horizontal or vertical and as a stroke
 * otherwise.
 */
#include "platform/print/line_drawing.h"

#include <algorithm>
#include <cstdlib>

#include "platform/print/printer.h"

namespace print {

void DrawLine(Printer& printer, Point from, Point to) {
  if (from.Y == to.Y) {
    // Drawn leftwards, the line still leaves out its end point.
    const int x = std::min(from.X, to.X) + (to.X < from.X ? 1 : 0);
    printer.FillBox(BoundingBox(Point(x, from.Y), Dimension(std::abs(to.X - from.X), 1)));
  } else if (from.X == to.X) {
    const int h = std::abs(to.Y - from.Y);
    // Example: from y 10 down to y 4 gives h 6 and top 11, filling rows 5 to 10 and leaving out
    // the end point 4.
    const int top = std::max(from.Y, to.Y) + (to.Y > from.Y ? 0 : 1);
    printer.FillBox(BoundingBox(Point(from.X, top - h), Dimension(1, h)));
  } else {
    printer.LineDraw(from, to, 1);
  }
}

}  // namespace print
