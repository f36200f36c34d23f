// A printer device context for programs that draw page by page themselves
// (no page callback): a document with pages, text in boxes, device metrics.
// Units are device pixels with the origin at the top left of the printable
// area and y growing downwards.
//
// The document is a PDF made by our own writer, on the same page device as
// a Printer job's (see page_device.h and job_output.h): a CUPS printer gets
// it when the document ends; the built-in file printer and a document
// printed to a file get it under its own name only when it ends well.
#pragma once
#include <QFont>
#include <QRawFont>
#include <QRect>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/print/glyph_cache.h"
#include "platform/print/page_device.h"

namespace print {

class JobOutput;
class PdfWriter;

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
  int GetDeviceCaps(int index) const { return page_.GetDeviceCaps(index); }
  const PageDevice& Page() const { return page_; }

  // The name of the document for the spooler's records.
  void SetDocumentName(const std::string& name) { documentName_ = name; }
  const std::string& DocumentName() const { return documentName_; }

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
  // The spooler's job id of the last document; 0 when none.
  int JobId() const { return jobId_; }

  // The font used by DrawText; the device's own font until one is selected.
  void SelectFont(const QFont& font);
  // One line of text at the top left of the box, clipped to the box, in
  // black; '&' is an ordinary character.
  void DrawText(const std::string& text, const QRect& box);

 private:
  // A selected font as the writer needs it, with what was looked up in it.
  struct DcFont {
    QFont requested;  // as the caller first selected it
    QFont font;       // at the device's resolution
    QRawFont raw;
    double ascent = 0, descent = 0;
    GlyphCache glyphs;
    std::vector<double> advanceOf;  // by glyph, -1 while unknown
    // By ASCII character: its glyph and that glyph's advance (-1 while
    // unknown), for lines without kerning.
    std::array<quint32, 128> asciiGlyph{};
    std::array<double, 128> asciiAdvance = [] {
      std::array<double, 128> unknown;
      unknown.fill(-1);
      return unknown;
    }();
    // Pair kerning of the face (left glyph << 16 | right glyph -> device
    // units), for a font that asks for kerning.
    std::unordered_map<uint32_t, double> kerning;
  };
  PrinterDC() = default;
  DcFont& Selected();
  // The glyphs of a text that is not all ASCII into glyphs_.
  void MapGlyphs(DcFont& f, const std::string& text);
  // glyphs_ at xs_ (empty: one after the other from the box's left edge) on
  // the line of the box, the last one ending at `end`; the glyphs of `ascii`
  // instead when it is not empty.
  void DrawGlyphs(const DcFont& f, const QRect& box, double end, std::string_view ascii = {});

  std::string deviceName_;
  std::string documentName_;
  std::string title_;
  PageDevice page_;
  std::unique_ptr<PdfWriter> writer_;
  std::unique_ptr<JobOutput> output_;
  std::string outputFile_;
  bool pageOpen_ = false;
  int pages_ = 0;
  int jobId_ = 0;
  QFont requested_;                             // as the caller selected it
  std::vector<std::unique_ptr<DcFont>> fonts_;  // a document switches between a few
  DcFont* selected_ = nullptr;
  std::vector<quint32> glyphs_;  // scratch of DrawText
  std::vector<double> xs_;
};

}  // namespace print
