// A print job with a page callback. Start() starts the job, then calls
// PrinterExpose once for each page, with the page already started, until it
// returns false, and ends the job. The canvas is the printable area in device
// units with its origin at the bottom left.
//
// Every job is a PDF made by our own writer: a CUPS printer gets it as one
// document when the job ends (see job_output.h); the built-in file printer's
// file appears in its output folder, a print-to-file job's under its name.
#pragma once
#include <QFont>
#include <QRawFont>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/print/font.h"
#include "platform/print/geometry.h"
#include "platform/print/glyph_cache.h"
#include "platform/print/page_device.h"
#include "platform/print/printing_device.h"
#include "platform/runtime/ascii_set.h"
#include "platform/spool/spooler.h"

namespace print {
class PdfWriter;
class DrawingObject;
}  // namespace print

namespace print {

class Printer {
 public:
  // nullptr or an invalid device: the default printer.
  explicit Printer(const std::string& jobName, const PrintingDevice* device = nullptr);
  virtual ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  bool IsValid() const { return valid_; }
  // Every job is written by the direct writer now; callers that used to ask
  // for it for text-only jobs may still say so.
  void SetTextOnly(bool) {}
  // The name of the document for the spooler's records (the job's title is
  // its job name).
  void SetDocumentName(const std::string& name) { documentName_ = name; }
  const std::string& DocumentName() const { return documentName_; }
  // Runs the job. Pages before fromPage are laid out but not printed; the job
  // stops after toPage (0: no limit). False when the job could not be started
  // or not be completed.
  bool Start(int fromPage = 1, int toPage = 0);
  // One page; true when more pages follow.
  virtual bool PrinterExpose(int pageNumber) { return false; }
  // Gives the running job up (from PrinterExpose): nothing of it reaches the
  // printer or the output folder, and Start answers false.
  void AbandonJob() { abandoned_ = true; }

  BoundingBox CanvasArea() const;
  Dimension SizeText(const std::string& text) const;
  // Draws text with the bottom left of its cell at `at`.
  void TextPrint(const std::string& text, Point at);
  // Draws characters each at its own x, all on the line whose cell bottom is
  // y: one positioned glyph run, as exact as one call per character.
  void TextPrintAt(const std::u32string& chars, const std::vector<int>& xs, int y);
  // Draws a straight line from one canvas point to another, `width` device
  // units wide (0: a thin pen of about a sixth of a millimetre).
  void LineDraw(Point from, Point to, int width = 0);
  // Fills a box of the canvas in black.
  void FillBox(const BoundingBox& box);
  // Draws the objects of a drawing list (text and line objects) in order.
  void Draw(const std::vector<std::unique_ptr<DrawingObject>>& objects);
  void SetFont(const Font& font);
  const Font& GetFont() const { return font_; }
  // The page device: resolution and page metrics (nullptr when not valid).
  const PageDevice* Handle() const { return valid_ ? &page_ : nullptr; }

  const std::string& JobName() const { return jobName_; }
  const std::string& PrinterName() const { return printerName_; }
  // The PDF written for the built-in printer or print-to-file ("" for CUPS).
  const std::string& OutputFile() const { return outputFile_; }
  int PagesPrinted() const { return pagesPrinted_; }
  // The spooler's job id of the last job handed to a CUPS printer; 0 when none.
  int JobId() const { return jobId_; }
  // What the spooler made of the job ("" failure and no record for the
  // built-in printer and print to file, which write their file themselves).
  const spool::JobResult& Submission() const { return submission_; }

 private:
  struct RunFont {
    QFont qfont;  // at its reference size
    QRawFont raw;
    double scaleX = 1, scaleY = 1;
    double descent = 0;  // of the reference size
    double height = 0;
    int lineHeight = 0;                      // the height in device units
    std::map<std::string, Dimension> sizes;  // SizeText of texts measured before
    GlyphCache glyphs;
    // By printable ASCII character: whether the face's shaper keeps its
    // advance beside every printable ASCII neighbour (1), changes it, as a
    // ligature does (-1), or is not asked yet (0).
    std::array<signed char, 128> keepsAdvance{};
    // Characters the shaper measured in texts of this font. A probe shapes
    // 191 characters, so characters are probed only once the font has
    // measured enough text for probes to pay: a layout that measures a line
    // height and a few widths never probes.
    static constexpr int64_t kProbeAfter = 1000;
    int64_t shapedChars = 0;
    // By ASCII character: its glyph and advance, the glyph kUnknownGlyph
    // (no face has that many) and the advance -1 while unknown.
    static constexpr quint32 kUnknownGlyph = 0xFFFFFFFF;
    std::array<quint32, 128> asciiGlyph = [] {
      std::array<quint32, 128> unknown;
      unknown.fill(kUnknownGlyph);
      return unknown;
    }();
    std::array<double, 128> asciiAdvance = [] {
      std::array<double, 128> unknown;
      unknown.fill(-1);
      return unknown;
    }();
    // By ASCII character: its advance in 65536ths of a device unit when the
    // shaper keeps it beside every neighbour and it is a whole number of
    // them (as the face's fixed-point advances are), -1 otherwise. Such
    // widths add up exactly, in any order.
    std::array<int64_t, 128> plainAdvance = [] {
      std::array<int64_t, 128> none;
      none.fill(-1);
      return none;
    }();
    rt::AsciiSet knownGlyphs;  // the characters of asciiGlyph known
    rt::AsciiSet plainKnown;   // the characters of plainAdvance known
    // Their common plain advance, as fixed pitch faces have; kMixedAdvances
    // once two differ, kNoAdvance while none is known.
    static constexpr int64_t kNoAdvance = -2, kMixedAdvances = -1;
    int64_t samePlainAdvance = kNoAdvance;
  };
  // Glyph indexes of the characters; false when one has no single glyph.
  bool GlyphsOf(const RunFont& rf, const std::u32string& chars, std::vector<quint32>& glyphs) const;
  // Looks up the glyph and advance of an ASCII character in the face and
  // keeps them with the font; returns the glyph.
  static quint32 LearnAscii(const RunFont& rf, unsigned char c);
  // True when the text is ASCII, each character's glyph then kept with the font.
  static bool KnowAscii(const RunFont& rf, std::string_view text);
  // Glyphs (and advances, unless nullptr) of a text of ASCII characters
  // only, from the caches of the font; false for any other text.
  bool AsciiGlyphs(const RunFont& rf, std::string_view text, std::vector<quint32>& glyphs,
                   std::vector<double>* advances) const;
  // The width of a text at the reference size, summed from the font's
  // cached advances, when that is what the shaper would say: printable ASCII
  // characters whose advances no neighbour changes. False for other texts.
  bool PlainWidth(const RunFont& rf, const std::string& text, double& width) const;
  // PlainWidth for texts with a character not asked about yet.
  bool ProbedWidth(const RunFont& rf, const std::string& text, double& width) const;
  const RunFont& CurrentRunFont() const;
  static int LineHeight(const RunFont& rf);
  int PenWidth() const;

  std::string jobName_;
  std::string documentName_;
  std::string printerName_;
  std::string givenFile_;  // print to file
  std::string outputFile_;
  PageDevice page_;
  bool valid_ = false;
  bool running_ = false;
  PdfWriter* text_ = nullptr;  // the page being drawn while Start runs (nullptr: laid out only)
  bool abandoned_ = false;
  int jobId_ = 0;
  spool::JobResult submission_;
  Font font_;
  mutable const RunFont* runFont_ = nullptr;
  // Fonts already prepared for this device: layouts switch between a few.
  mutable std::vector<std::pair<Font, std::unique_ptr<RunFont>>> runFonts_;
  int pagesPrinted_ = 0;
  mutable Dimension canvas_;
  mutable std::vector<quint32> glyphsScratch_;
  mutable std::vector<double> advancesScratch_;
};

}  // namespace print
