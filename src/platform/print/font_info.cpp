#include "platform/print/font_info.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QScreen>
#include <cmath>

namespace print {

LogFont GetLogFont(const Font& font, const QPaintDevice* device) {
  LogFont result;
  Font::OnDevice d = font.ForDevice(device);
  QFont qfont = device ? QFont(d.font, device) : d.font;
  result.faceName = QFontInfo(qfont).family().toStdString();
  if (font.CellSize().Height > 0) {
    result.height = font.CellSize().Height;
    result.width = font.CellSize().Width;
    return result;
  }
  int dpi = 96;
  if (device) dpi = device->logicalDpiY();
  else if (QGuiApplication::primaryScreen()) dpi = int(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInchY()));
  const double points = font.PointSize();
  const long pixels = std::lround(std::abs(points) * dpi / 72.0);
  // A negative point size asks for the cell height instead of the character height.
  result.height = points < 0 ? int(pixels) : -int(pixels);
  result.width = 0;
  return result;
}

}  // namespace print
