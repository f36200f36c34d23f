#include "platform/print/line_drawing.h"

#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "platform/print/printer.h"

namespace print {

void DrawLine(Printer& printer, Point from, Point to) {
  QPaintDevice* device = printer.Handle();
  QPaintEngine* engine = device ? device->paintEngine() : nullptr;
  QPainter* painter = engine && engine->isActive() ? engine->painter() : nullptr;
  if (!painter) return;
  // Canvas y grows upwards; the painter's grows downwards from the top.
  const int height = printer.CanvasArea().Height();
  if (from.Y == to.Y) {
    const int x = std::min(from.X, to.X), w = std::abs(to.X - from.X);
    painter->fillRect(QRect(x + (to.X < from.X ? 1 : 0), height - from.Y - 1, w, 1), Qt::black);
  } else if (from.X == to.X) {
    const int y = std::max(from.Y, to.Y), h = std::abs(to.Y - from.Y);
    painter->fillRect(QRect(from.X, height - y - (to.Y > from.Y ? 0 : 1), 1, h), Qt::black);
  } else {
    painter->save();
    painter->setPen(QPen(Qt::black, 1));
    painter->drawLine(QPoint(from.X, height - from.Y), QPoint(to.X, height - to.Y));
    painter->restore();
  }
}

}  // namespace print
