/*
 * Reports the face Qt really resolved for a Font and its logical height and width, at the device's
 * dpi, else the primary screen's, else 96.
 */
#include "platform/print/font_info.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace print {

LogFont GetLogFont(const Font& font, const PageDevice* device) {
  LogFont result;
  int dpi = 96;
  if (device)
    dpi = device->Dpi();
  else if (QGuiApplication::primaryScreen())
    dpi = int(std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInchY()));
  const QFont qfont = font.ForDevice(dpi).font;
  result.faceName = QFontInfo(qfont).family().toStdString();
  if (font.CellSize().Height > 0) {
    result.height = font.CellSize().Height;
    result.width = font.CellSize().Width;
    return result;
  }
  const double points = font.PointSize();
  // Example: 12 points at 96 dpi give 16 pixels, reported as height -16; -12 points give +16.
  const long pixels = std::lround(std::abs(points) * dpi / 72.0);
  // A negative point size asks for the cell height instead of the character height.
  result.height = points < 0 ? int(pixels) : -int(pixels);
  result.width = 0;
  return result;
}

}  // namespace print
