// A printer device context for programs that draw page by page themselves
// (no page callback): a document with pages, text in boxes, device metrics.
// Units are device pixels with the origin at the top left of the printable
// area and y growing downwards.
//
// CUPS printers are driven through QPrinter; the built-in file printer and a
// document printed to a file get a PDF through QPdfWriter. A PDF is written
// under a temporary name and appears under its own name only when the
// document ends well.
#pragma once
#include <QFont>
#include <QRect>
#include <memory>
#include <string>

class QFile;
class QPagedPaintDevice;
class QPainter;
class QPdfWriter;
class QPrinter;

namespace print {

// a * b / c rounded to the nearest integer, halves away from zero, with a
// 64-bit intermediate; -1 when c is 0 or the result does not fit 32 bits
// (the rounding of the classic MulDiv).
int MulDiv(int a, int b, int c);

class PrinterDC {
 public:
  // The device context of a printer known to the spooler, with the paper
  // orientation (1 portrait, 2 landscape); nullptr when the spooler does not
  // know the printer.
  static std::unique_ptr<PrinterDC> Create(const std::string& deviceName, int orientation);
  ~PrinterDC();
  PrinterDC(const PrinterDC&) = delete;
  PrinterDC& operator=(const PrinterDC&) = delete;

  const std::string& DeviceName() const { return deviceName_; }
  // The classic device capabilities (LOGPIXELSX, PHYSICALWIDTH, ...).
  int GetDeviceCaps(int index) const;

  // Starts a document; the output goes to the printer, or into the PDF file
  // `outputFile` when one is given. > 0 when the document was started.
  int StartDoc(const std::string& docName, const std::string& outputFile = "");
  // > 0 when the page was started (a page cannot start when the output can
  // no longer be written).
  int StartPage();
  int EndPage();
  // Ends the document and hands it over; > 0 when it was completed.
  int EndDoc();
  // The PDF of the last document ("" when it went to a CUPS printer).
  const std::string& OutputFile() const { return outputFile_; }
  int PagesStarted() const { return pages_; }

  // The font used by DrawText; the device's own font until one is selected.
  void SelectFont(const QFont& font);
  // One line of text at the top left of the box, clipped to the box, in
  // black; '&' is an ordinary character.
  void DrawText(const std::string& text, const QRect& box);

 private:
  PrinterDC() = default;
  QPagedPaintDevice* Device() const;
  bool OutputBroken();

  std::string deviceName_;
  int orientation_ = 1;
  std::unique_ptr<QPrinter> printer_;      // CUPS printer
  std::unique_ptr<QFile> file_;            // PDF output
  std::unique_ptr<QPdfWriter> pdf_;
  std::unique_ptr<QPainter> painter_;
  std::string outputFile_;
  std::string partFile_;
  bool pageOpen_ = false;
  int pages_ = 0;
};

}  // namespace print
