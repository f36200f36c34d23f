// The page a job draws on: the paper, its orientation, the resolution and
// the printable area (the paper less 5 mm at each edge). A spooler queue
// prints on its default paper; the built-in file printer and a PDF file get
// A4. Units are device pixels unless a name says points.
#pragma once
#include <string>

namespace print {

// Device capabilities (the classic index values).
enum DeviceCap {
  HORZRES = 8,
  VERTRES = 10,
  LOGPIXELSX = 88,
  LOGPIXELSY = 90,
  PHYSICALWIDTH = 110,
  PHYSICALHEIGHT = 111,
  PHYSICALOFFSETX = 112,
  PHYSICALOFFSETY = 113
};

class PageDevice {
 public:
  static constexpr int kDefaultDpi = 1200;

  // The page of a printer known to the spooler, or of a PDF file when
  // `toFile`; orientation 1 portrait, 2 landscape; dpi 0 = kDefaultDpi.
  static PageDevice For(const std::string& printerName, bool toFile, int orientation, int dpi);

  int Dpi() const { return dpi_; }
  int Orientation() const { return orientation_; }
  int Width() const { return width_; }  // printable area
  int Height() const { return height_; }
  int PhysicalWidth() const { return physicalWidth_; }
  int PhysicalHeight() const { return physicalHeight_; }
  int OffsetX() const { return offsetX_; }  // unprintable edge
  int OffsetY() const { return offsetY_; }
  double PaperWidthPt() const { return paperWidthPt_; }
  double PaperHeightPt() const { return paperHeightPt_; }
  // The bottom left of the printable area, in points from the paper's.
  double OriginXPt() const { return originXPt_; }
  double OriginYPt() const { return originYPt_; }
  int GetDeviceCaps(int index) const;

 private:
  int dpi_ = kDefaultDpi;
  int orientation_ = 1;
  int width_ = 0, height_ = 0, physicalWidth_ = 0, physicalHeight_ = 0, offsetX_ = 0, offsetY_ = 0;
  double paperWidthPt_ = 0, paperHeightPt_ = 0, originXPt_ = 0, originYPt_ = 0;
};

// The capability of a device; 0 without one.
int GetDeviceCaps(const PageDevice* device, int index);

}  // namespace print
