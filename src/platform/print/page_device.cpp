/*
 * Works out the page a job draws on: a spooler queue's default PWG media picks the paper (A4 for a
 * file or a built-in printer), with 5 mm margins and the chosen orientation. QPageLayout turns
 * this into device pixels at the dpi, inches and points, and For stores every metric once.
 * GetDeviceCaps then answers the classic capability indexes from those stored values.
 */
#include "platform/print/page_device.h"

#include <QPageLayout>
#include <QPageSize>
#include <QRect>
#include <QSizeF>
#include <cmath>
#include <cstdio>

#include "platform/spool/spooler.h"

namespace print {

namespace {

const QMarginsF kMarginsMm(5, 5, 5, 5);

// The paper of a PWG media name ("iso_a4_210x297mm", "na_letter_8.5x11in");
// A4 when the name tells no size. A size close to a standard one is taken
// as that one.
QPageSize PaperOf(const std::string& media) {
  // The size is the text after the last underscore, so "iso_a4_210x297mm" scans as 210, 297 and
  // "mm"; a name with no underscore is scanned whole.
  const size_t sizeAt = media.rfind('_');
  const std::string size = sizeAt == std::string::npos ? media : media.substr(sizeAt + 1);
  double width = 0, height = 0;
  char unit[8] = {};
  // An unknown unit, a partial match or a side that is not positive falls through to A4.
  if (std::sscanf(size.c_str(), "%lfx%lf%7s", &width, &height, unit) == 3 && width > 0 && height > 0) {
    const std::string u = unit;
    if (u == "mm")
      return QPageSize(QSizeF(width, height), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    if (u == "in") return QPageSize(QSizeF(width, height), QPageSize::Inch, QString(), QPageSize::FuzzyMatch);
  }
  return QPageSize(QPageSize::A4);
}

}  // namespace

PageDevice PageDevice::For(const std::string& printerName, bool toFile, int orientation, int dpi) {
  PageDevice d;
  d.dpi_ = dpi > 0 ? dpi : kDefaultDpi;
  // Any value other than 2 gives portrait.
  d.orientation_ = orientation == 2 ? 2 : 1;
  const bool queue = !toFile && !spool::IsBuiltIn(printerName);
  // The page layout class does the unit conversions, with their roundings
  // (whole points, inches to two decimals), as the metrics have always had.
  const QPageLayout layout(queue ? PaperOf(spool::DefaultMedia(printerName)) : QPageSize(QPageSize::A4),
                           d.orientation_ == 2 ? QPageLayout::Landscape : QPageLayout::Portrait, kMarginsMm,
                           QPageLayout::Millimeter);
  const QRect full = layout.fullRectPixels(d.dpi_), paint = layout.paintRectPixels(d.dpi_);
  // The left and top offsets are taken off both edges, which matches because all four margins are
  // equal.
  d.width_ = full.width() - 2 * paint.x();
  d.height_ = full.height() - 2 * paint.y();
  const QRectF inches = layout.fullRect(QPageLayout::Inch);
  const QMarginsF marginInches = layout.margins(QPageLayout::Inch);
  // These come from the layout's inch values, not the pixel rects, so they follow its rounding to
  // inches.
  d.physicalWidth_ = int(std::lround(inches.width() * d.dpi_));
  d.physicalHeight_ = int(std::lround(inches.height() * d.dpi_));
  d.offsetX_ = int(std::lround(marginInches.left() * d.dpi_));
  d.offsetY_ = int(std::lround(marginInches.top() * d.dpi_));
  const QRect points = layout.fullRectPoints();
  const QMarginsF marginPoints = layout.margins(QPageLayout::Point);
  d.paperWidthPt_ = points.width();
  d.paperHeightPt_ = points.height();
  d.originXPt_ = marginPoints.left();
  // Measured up from the paper's bottom edge: the paper height less the top margin and the
  // printable height in points; 1200 pixels at 1200 dpi is 72 pt.
  d.originYPt_ = points.height() - marginPoints.top() - d.height_ * 72.0 / d.dpi_;
  return d;
}

int PageDevice::GetDeviceCaps(int index) const {
  switch (index) {
    case HORZRES:
      return width_;
    case VERTRES:
      return height_;
    case LOGPIXELSX:
    case LOGPIXELSY:
      return dpi_;
    case PHYSICALWIDTH:
      return physicalWidth_;
    case PHYSICALHEIGHT:
      return physicalHeight_;
    case PHYSICALOFFSETX:
      return offsetX_;
    case PHYSICALOFFSETY:
      return offsetY_;
    default:
      return 0;
  }
}

int GetDeviceCaps(const PageDevice* device, int index) { return device ? device->GetDeviceCaps(index) : 0; }

}  // namespace print
