/*
 * Sets up a text printer over the base Printer and keeps its text metrics in step with the current
 * font. The constructor reads the canvas origin and the device's pixels per inch, then SetFontSize
 * builds the first font. Each font setter updates the flags or sizes and calls RebuildFont, which
 * derives character size, line height, characters per line, lines per page and average character
 * width. The line methods then place text with those metrics and the left margin, moving nY by one
 * line height per line. Values out of range pass through Narrow16 or LessTwo, which raise the run
 * time's overflow error and give 0.
 */
#include "reports/internal/enhanced_printer.h"

#include <cmath>
#include <limits>

#include "platform/runtime/error.h"
#include "platform/runtime/raise.h"
#include "platform/runtime/strings.h"

namespace reports {

namespace {

// The value when it fits the 16 bits of the metric, else the overflow error and 0.
uint16_t Narrow16(long long value, const char* operation) {
  // Example: 70000 is above 65535, so the result is the error and 0, while 600 passes unchanged.
  if (value < 0 || value > std::numeric_limits<uint16_t>::max()) {
    rt::RaiseOverflow(operation);
    return 0;
  }
  return uint16_t(value);
}

// value - 2, or the overflow error and 0 when the value is smaller than 2.
template <typename T>
T LessTwo(T value, const char* operation) {
  if (value < 2) {
    rt::RaiseOverflow(operation);
    return 0;
  }
  return T(value - 2);
}

}  // namespace

EnhancedPrinter::EnhancedPrinter(const std::string& jobName, std::optional<print::PrintingDevice> device)
    : Printer(jobName.empty() ? "EnhancedPrinter" : jobName,
              device && device->IsValid() ? &*device : nullptr),
      oDevice(device && device->IsValid() ? *device : print::PrintingDevice()) {
  // Reports draw only text and lines: their PDFs are written directly.
  SetTextOnly(true);
  // When the printer is invalid the metrics keep their initial values and RebuildFont does
  // nothing.
  lValid = Printer::IsValid();
  if (!lValid) return;
  const print::BoundingBox canvas = CanvasArea();
  nTop = uint32_t(canvas.Top());
  nLeft = uint32_t(canvas.Left());
  // Pixels per inch along each axis are the basis of all the per-inch arithmetic in RebuildFont
  // and LineX.
  nHorzRes = Narrow16(print::GetDeviceCaps(Handle(), print::LOGPIXELSX), "EnhancedPrinter:Init");
  nVertRes = Narrow16(print::GetDeviceCaps(Handle(), print::LOGPIXELSY), "EnhancedPrinter:Init");
  // The first font is 10 characters and 6 lines per inch, built through the characters-per-inch
  // path.
  SetFontSize(10, 6);
}

bool EnhancedPrinter::Start(int fromPage, int toPage) {
  // An invalid printer starts no job and records no error text.
  if (!IsValid()) return false;
  const bool ok = Printer::Start(fromPage, toPage);
  // The message names the printer, or the output file when the printer has no name.
  if (!ok)
    PrinterError("the print job on " + (PrinterName().empty() ? OutputFile() : PrinterName()) + " failed");
  return ok;
}

bool EnhancedPrinter::PrinterError(const std::string& what) {
  // Only stores the text in cLastError; nothing is shown and the result is always true.
  cLastError = what;
  return true;
}

void EnhancedPrinter::SetFontSize(std::optional<double> cpi, std::optional<double> lpi,
                                  std::optional<bool> bold, std::optional<bool> italic,
                                  std::optional<bool> underline) {
  // A size below one cuts to 0, which would divide by zero: it counts as unset.
  if (cpi && *cpi > 0) nCPI = uint32_t(std::min(*cpi, 4e9));
  // When no usable size was given and none was set before, 10 is used.
  if (nCPI == 0) nCPI = 10;
  // The cap at 4e9 keeps the conversion within the 32-bit range.
  if (lpi && *lpi > 0) nLPI = uint32_t(std::min(*lpi, 4e9));
  if (nLPI == 0) nLPI = 10;
  if (bold) lBold = *bold;
  if (italic) lItalic = *italic;
  if (underline) lUnderline = *underline;
  RebuildFont(true);
}

void EnhancedPrinter::SetFontSizePoint(std::optional<double> points, std::optional<bool> bold,
                                       std::optional<bool> italic, std::optional<bool> underline) {
  // Negative sizes pass to the font as they are (held in the same 32 bits).
  nPointSize = points && *points != 0 ? uint32_t(int32_t(*points)) : 10;
  if (bold) lBold = *bold;
  if (italic) lItalic = *italic;
  if (underline) lUnderline = *underline;
  RebuildFont(false);
}

void EnhancedPrinter::SetFontBold() {
  // Each style setter rebuilds the font only when its flag actually changes.
  if (lBold) return;
  lBold = true;
  RebuildFont();
}

void EnhancedPrinter::SetFontItalic() {
  if (lItalic) return;
  lItalic = true;
  RebuildFont();
}

void EnhancedPrinter::SetFontUnderline() {
  if (lUnderline) return;
  lUnderline = true;
  RebuildFont();
}

void EnhancedPrinter::SetFontNormal() {
  if (!lBold && !lItalic && !lUnderline) return;
  lBold = lItalic = lUnderline = false;
  RebuildFont();
}

void EnhancedPrinter::RebuildFont(bool useCharsPerInch) {
  if (!lValid) return;
  ++nRebuilds;
  print::Font font;
  if (useCharsPerInch) {
    // Example: 600 pixels per inch at 12 cpi and 6 lpi gives a character cell of 50 x 100.
    oCharSize = print::Dimension(int(nHorzRes / nCPI), int(nVertRes / nLPI));
    font = print::Font(print::FONTMODERN, oCharSize, cFontName);
  } else {
    font = print::Font(print::FONTMODERN, double(int32_t(nPointSize)), cFontName);
  }
  font.SetBold(lBold);
  font.SetItalic(lItalic);
  font.SetUnderline(lUnderline);
  SetFont(font);
  const print::BoundingBox canvas = CanvasArea();
  // A negative measured height is clamped to 0.
  nLineHeight = uint32_t(std::max(0, SizeText("TestText").Height));
  const int xWidth = SizeText("X").Width;
  // A zero "X" width gives 0 characters per line instead of dividing by zero; the same holds for
  // lines per page when the line height is zero.
  nCharsPerLine = Narrow16(xWidth > 0 ? canvas.Width() / xWidth : 0, "EnhancedPrinter:RebuildFont");
  nLinesPerPage =
      Narrow16(nLineHeight ? canvas.Height() / long(nLineHeight) : 0, "EnhancedPrinter:RebuildFont");
  // The average is taken over ten digits and truncated to whole device units.
  nAvgCharWidth = uint32_t(std::max(0, SizeText("1234567890").Width) / 10);
  // Landscape takes two characters off each line; any other orientation takes two units off the
  // line height, and a value below 2 gives the overflow error and 0.
  if (oDevice.Orientation() == print::DMORIENT_LANDSCAPE)
    nCharsPerLine = LessTwo(nCharsPerLine, "EnhancedPrinter:RebuildFont");
  else
    nLineHeight = LessTwo(nLineHeight, "EnhancedPrinter:RebuildFont");
}

// Example: the margin is in inches, so 600 pixels per inch, a margin of 0.5 and a canvas left of
// 30 give x = 330.
int EnhancedPrinter::LineX() const { return int(nLeft) + int(nHorzRes * fLeftMargin); }

uint32_t EnhancedPrinter::LineWidthChars() {
  // Example: 80 characters per line at 10 cpi with a 1-inch margin leaves 70; a margin wider than
  // the line gives 0 instead of a negative count.
  const long long w = (long long)nCharsPerLine - (long long)(nCPI * fLeftMargin);
  return w > 0 ? uint32_t(w) : 0;
}

void EnhancedPrinter::PrintLine(const std::string& text) {
  // nY moves by one line height before the text is placed, so each line is drawn at the position
  // after the move.
  nY -= int32_t(nLineHeight);
  TextPrint(text, print::Point(LineX(), nY));
}

void EnhancedPrinter::PrintLineCentered(const std::string& text) {
  // Leading and trailing blanks are removed before the text is centred in the width left after the
  // margin.
  PrintLine(rt::Centre(rt::Trim(text), LineWidthChars()));
}

void EnhancedPrinter::PrintSeparator() {
  const std::string rule(LineWidthChars(), '_');
  // The rule is drawn half a line from the current nY, then nY moves a full line like a printed
  // line.
  TextPrint(rule, print::Point(LineX(), nY - int32_t(nLineHeight / 2)));
  nY -= int32_t(nLineHeight);
}

}  // namespace reports
