// The base of the line-oriented report printers: a text cursor that moves
// down one line height per printed line, a font given in characters and
// lines per inch (10 and 6 in "Courier New" at first) or in points, with
// bold, italic and underline, and the page metrics that follow from it.
// Subclasses implement PrinterExpose and set nY at the start of each page.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/print/printer.h"
#include "platform/print/printing_device.h"

namespace reports {

class EnhancedPrinter : public print::Printer {
 public:
  // An empty job name becomes "EnhancedPrinter"; a device that is missing
  // or not valid: the default printer.
  explicit EnhancedPrinter(const std::string& jobName = "",
                           std::optional<print::PrintingDevice> device = std::nullopt);

  bool IsValid() const { return lValid && Printer::IsValid(); }
  // Runs the job; a job that could not be started or completed goes to
  // PrinterError and gives false.
  bool Start(int fromPage = 1, int toPage = 0);
  // A print error of the job: kept (LastPrintError) and answered true.
  virtual bool PrinterError(const std::string& what);
  const std::string& LastPrintError() const { return cLastError; }

  const std::string& FontName() const { return cFontName; }
  // Takes effect at the next rebuild of the font.
  void FontName(const std::string& face) { cFontName = face; }
  long HorizontalResolution() const { return nHorzRes; }
  long VerticalResolution() const { return nVertRes; }
  long AvgCharHeight() const { return long(nLineHeight); }
  long AvgCharWidth() const { return long(nAvgCharWidth); }

  // A size above 0 replaces the last one (a size still 0 becomes 10); a
  // style given replaces its switch. Rebuilds in characters-per-inch mode.
  void SetFontSize(std::optional<double> cpi = std::nullopt, std::optional<double> lpi = std::nullopt,
                   std::optional<bool> bold = std::nullopt, std::optional<bool> italic = std::nullopt,
                   std::optional<bool> underline = std::nullopt);
  // A size other than 0 replaces the point size, else 10 points. Rebuilds
  // in point-size mode.
  void SetFontSizePoint(std::optional<double> points = std::nullopt, std::optional<bool> bold = std::nullopt,
                        std::optional<bool> italic = std::nullopt,
                        std::optional<bool> underline = std::nullopt);
  // Switch one style on; the font is rebuilt (per inch) only when it was off.
  void SetFontBold();
  void SetFontItalic();
  void SetFontUnderline();
  // All styles off; rebuilt only when one was on.
  void SetFontNormal();
  void RebuildFont(bool useCharsPerInch = true);

  // Moves the cursor one line down and prints the text there.
  void PrintLine(const std::string& text);
  // The text without outer blanks, centred in the line.
  void PrintLineCentered(const std::string& text);
  // A rule of underscores half a line below the last line; the cursor moves one line.
  void PrintSeparator();

  // Metrics, as the layouts of the subclasses and the tests read them.
  int32_t Y() const { return nY; }
  void SetY(int32_t y) { nY = y; }
  uint32_t Top() const { return nTop; }
  uint32_t LeftEdge() const { return nLeft; }
  uint32_t LineHeight() const { return nLineHeight; }
  uint16_t CharsPerLine() const { return nCharsPerLine; }
  uint16_t LinesPerPage() const { return nLinesPerPage; }
  uint32_t CPI() const { return nCPI; }
  uint32_t LPI() const { return nLPI; }
  uint32_t PointSize() const { return nPointSize; }
  print::Dimension CharSize() const { return oCharSize; }
  bool Bold() const { return lBold; }
  bool Italic() const { return lItalic; }
  bool Underline() const { return lUnderline; }
  int Rebuilds() const { return nRebuilds; }
  const print::PrintingDevice& Device() const { return oDevice; }
  double LeftMargin() const { return fLeftMargin; }
  void SetLeftMargin(double inches) { fLeftMargin = inches; }

 protected:
  // The width in characters of a centred line or a separator.
  uint32_t LineWidthChars();
  int LineX() const;

  bool lValid = false;
  int32_t nY = 0;
  print::Dimension oCharSize;
  std::string cFontName = "Courier New";
  bool lBold = false, lItalic = false, lUnderline = false;
  double fLeftMargin = 0.0;
  print::PrintingDevice oDevice;
  uint32_t nTop = 0;
  uint32_t nLeft = 0;
  uint32_t nLineHeight = 0;
  uint16_t nCharsPerLine = 0;
  uint16_t nLinesPerPage = 0;
  uint32_t nCPI = 0;
  uint32_t nLPI = 0;
  uint16_t nHorzRes = 0;
  uint16_t nVertRes = 0;
  uint32_t nAvgCharWidth = 0;
  uint32_t nPointSize = 0;

 private:
  std::string cLastError;
  int nRebuilds = 0;
};

}  // namespace reports
