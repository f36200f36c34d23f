/*
 * Turns a printer Font into a Qt font for a given resolution. A font in points is set in points
 * and resolved at that dpi. A cell font is set at one reference pixel size and paired with
 * horizontal and vertical scales that stretch its measured line height and character width to the
 * cell. Reference metrics are measured once per face and style, then kept in a map that lasts for
 * the whole process.
 */
#include "platform/print/font.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <map>
#include <tuple>

namespace print {

namespace {

constexpr int kReferencePixels = 1000;

QFont::StyleHint HintOf(int family) {
  switch (family) {
    case FONTMODERN:
      return QFont::TypeWriter;
    case FONTROMAN:
      return QFont::Serif;
    case FONTSWISS:
      return QFont::SansSerif;
    case FONTSCRIPT:
      return QFont::Cursive;
    case FONTDECORATIVE:
      return QFont::Decorative;
    default:
      return QFont::AnyStyle;
  }
}

// Stands for a device of a given resolution when a font is resolved: fonts
// ask a device for nothing but its dots per inch. Nothing is ever painted
// on it.
class ResolutionOnly : public QPaintDevice {
 public:
  explicit ResolutionOnly(int dpi) : dpi_(dpi) {}
  QPaintEngine* paintEngine() const override { return nullptr; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return dpi_;
      default:
        return QPaintDevice::metric(m);
    }
  }

 private:
  int dpi_;
};

}  // namespace

QFont AtResolution(const QFont& font, int dpi) {
  const ResolutionOnly device(dpi);
  return QFont(font, &device);
}

Font::Font(int family, Dimension cell, std::string face)
    : family_(family), face_(std::move(face)), cell_(cell), pointSize_(0) {}

Font::Font(int family, double pointSize, std::string face)
    : family_(family), face_(std::move(face)), pointSize_(pointSize) {}

Font::OnDevice Font::ForDevice(int dpi) const {
  QFont f(QString::fromStdString(face_));
  f.setStyleHint(HintOf(family_), QFont::PreferMatch);
  if (family_ == FONTMODERN) f.setFixedPitch(true);
  f.setBold(bold_);
  f.setItalic(italic_);
  f.setUnderline(underline_);
  f.setKerning(false);
  OnDevice result;
  // A height of 0 or less means a font given in points; a point size of 0 or less falls back to
  // 10.
  if (cell_.Height <= 0) {
    f.setPointSizeF(pointSize_ > 0 ? pointSize_ : 10);
    result.font = AtResolution(f, dpi);
    return result;
  }
  f.setPixelSize(kReferencePixels);
  result.font = AtResolution(f, dpi);
  // The reference metrics of a face depend only on the face and its style.
  using Key = std::tuple<std::string, int, bool, bool>;
  // There is no size in the key: every cell font is measured at kReferencePixels, so one entry
  // serves all cells of a face and style.
  static std::map<Key, std::pair<double, double>> metrics;  // line height, cell width
  Key key{face_, family_, bold_, italic_};
  auto it = metrics.find(key);
  if (it == metrics.end()) {
    QFontMetricsF m(f);
    QFontInfo info(f);
    double width = info.fixedPitch() ? m.horizontalAdvance(QLatin1Char('0')) : m.averageCharWidth();
    it = metrics.emplace(key, std::make_pair(m.height(), width)).first;
  }
  // Example: a cell 20 high with a reference line height of 1150 gives scaleY 20/1150, about
  // 0.0174; with cell width 0, scaleX follows scaleY and the face keeps its own proportions.
  result.scaleY = it->second.first > 0 ? cell_.Height / it->second.first : 1;
  result.scaleX = cell_.Width > 0 && it->second.second > 0 ? cell_.Width / it->second.second : result.scaleY;
  return result;
}

}  // namespace print
