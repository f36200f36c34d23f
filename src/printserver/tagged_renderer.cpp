// The tagged renderer: a plain-text document with a line of directives at its
// top (font, size, line interval, default style, paper orientation) and tags
// in its text (page break, bold, italic, bold italic), drawn line by line on
// a printer through its device context. Beside it, PrintFile copies a text
// file to a printer's port.
//
// A document is read in pieces, never a whole line at once: the directives of
// the first line are applied one by one, and of each drawn line only what can
// reach the right edge of the text box is kept. Page breaks in the rest of a
// line are still obeyed, so memory stays bounded and the time linear whatever
// the length of a line.

#include "printserver/tagged_renderer.h"

#include <QRect>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/print/printer.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/error.h"
#include "platform/runtime/files.h"
#include "platform/runtime/raise.h"
#include "platform/runtime/strings.h"
#include "platform/spool/spooler.h"
#include "printing/font_services.h"
#include "printing/kw_text_file.h"
#include "printing/printer_choice.h"
#include "printing/printers_enum.h"
#include "printing/raw_data_to_printer.h"
#include "printserver/internal/message_boxes.h"

namespace {

constexpr char kFormFeed = '\f';
// The size of a document that names none (no "H:" directive, no size set).
constexpr int kDefaultFontSize = 10;
enum Style { kNormal = 0, kBold = 1, kItalic = 2, kBoldItalic = 3 };
// A directive's name is kept to this many bytes (a face or a number longer
// than that names nothing the printer has).
constexpr size_t kMaxDirectiveName = 4096;
// Drawn lines keep at least this many characters, whatever the box's width.
constexpr size_t kMinKeptChars = 1024;

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The leading number of a directive's value as an integer ("12.5" -> 12,
// "x" -> 0); nothing, after the overflow error, when the integer would not
// fit 32 bits.
std::optional<int> DirectiveNumber(const std::string& text) {
  const double value = std::trunc(std::strtod(text.c_str(), nullptr));
  if (!(value >= double(std::numeric_limits<int>::min()) &&
        value <= double(std::numeric_limits<int>::max()))) {
    rt::RaiseOverflow("TaggedRenderer:PrintDoc");
    return std::nullopt;
  }
  return int(value);
}

struct DocSettings {
  std::string face;
  int size = 0;
  int style = kNormal;
  int orientation = 0;  // 0 none, else 1 portrait / 2 landscape
  int interval = 100;
};

// Applies one directive name (already in upper case). Names are compared
// exactly: "FIB" is not "FI", "L:150" is not "L".
void ApplyDirective(const std::string& name, DocSettings& doc) {
  if (name == "FB") {
    doc.style = kBold;
  } else if (name == "FI") {
    doc.style = kItalic;
  } else if (name == "FIB" || name == "FBI") {
    doc.style = kBoldItalic;
  } else if (name == "P") {
    doc.orientation = 1;
  } else if (name == "L") {
    doc.orientation = 2;
  } else if (name.rfind("F:", 0) == 0) {
    doc.face = name.substr(2);
  } else if (name.rfind("H:", 0) == 0) {
    if (auto size = DirectiveNumber(name.substr(2))) doc.size = *size;
  } else if (name.rfind("L:", 0) == 0) {
    if (auto interval = DirectiveNumber(name.substr(2))) doc.interval = *interval;
  }
}

// The lines of a document file, read in pieces through one buffer by
// positioned reads (the descriptor's own place is left alone), so that a
// line of any length takes bounded memory. Lines end in CR LF (a lone CR or
// LF is an ordinary byte), and the data ends where the text-file reader says
// it does: after a CR LF that ends a block shorter than its buffer, one more
// (empty) line follows.
class DocLines {
 public:
  explicit DocLines(int fd) : fd_(fd), buf_(64 * 1024) {}

  bool Eof() const { return atEnd_; }
  bool Failed() const { return failed_; }

  // Moves on to the next line.
  void StartLine() {
    inEmptyLine_ = emptyLineDue_;
    emptyLineDue_ = false;
  }
  // The byte `ahead` places on in the current line; -1 beyond its end.
  int Peek(size_t ahead = 0) {
    if (inEmptyLine_) return -1;
    Fill(ahead + 2);
    for (size_t i = pos_; i <= pos_ + ahead; ++i) {
      if (i >= len_) return -1;
      if (buf_[i] == '\r' && i + 1 < len_ && buf_[i + 1] == '\n') return -1;
    }
    return static_cast<unsigned char>(buf_[pos_ + ahead]);
  }
  void Skip(size_t n = 1) { pos_ += n; }
  // The bytes from here on, up to the next CR, form feed or '<', that are
  // already read: characters that Peek would give one by one as they are.
  std::string_view PlainRun() {
    if (inEmptyLine_ || !Fill(1)) return {};
    const char* from = buf_.data() + pos_;
    const char* end = buf_.data() + len_;
    const char* p = from;
    while (p < end && *p != '\r' && *p != kFormFeed && *p != '<') ++p;
    return std::string_view(from, size_t(p - from));
  }
  // A place in the current line to come back to.
  int64_t Tell() const { return base_ + int64_t(pos_); }
  void Seek(int64_t at) {
    if (at >= base_ && at <= base_ + int64_t(len_)) {
      pos_ = size_t(at - base_);
      return;
    }
    base_ = at;
    pos_ = len_ = 0;
    dataEnd_ = false;
  }
  // Skips the rest of the line and its CR LF.
  void EndLine() {
    if (inEmptyLine_) {
      inEmptyLine_ = false;
      atEnd_ = true;
      return;
    }
    for (;;) {
      if (!Fill(2)) {
        // The last line, without CR LF (or the data ended with a read error).
        pos_ = len_;
        atEnd_ = true;
        return;
      }
      const char* from = buf_.data() + pos_;
      const char* cr = static_cast<const char*>(std::memchr(from, '\r', len_ - pos_));
      if (!cr) {
        pos_ = len_;
        continue;
      }
      pos_ = size_t(cr - buf_.data());
      if (!Fill(2)) continue;  // a CR as the data's last byte: an ordinary byte
      if (buf_[pos_ + 1] != '\n') {
        ++pos_;
        continue;
      }
      pos_ += 2;
      break;
    }
    // The text-file reader reads blocks of 4096 bytes (its default buffer): a
    // CR LF at the very end of the data gives one more empty line unless it
    // ends a full block.
    if (!Fill(1)) {
      if (Tell() % kReaderBlock == 0)
        atEnd_ = true;
      else
        emptyLineDue_ = true;
    }
  }

 private:
  static constexpr int64_t kReaderBlock = 4096;

  // At least `need` bytes from pos_ in the buffer; false when the data ends
  // first.
  bool Fill(size_t need) {
    while (len_ - pos_ < need) {
      if (dataEnd_) return false;
      if (pos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + pos_, len_ - pos_);
        base_ += int64_t(pos_);
        len_ -= pos_;
        pos_ = 0;
      }
      const ssize_t got = rt::ReadSomeAt(fd_, buf_.data() + len_, buf_.size() - len_, base_ + int64_t(len_));
      if (got <= 0) {
        failed_ = failed_ || got < 0;
        dataEnd_ = true;
        return false;
      }
      len_ += size_t(got);
    }
    return true;
  }

  int fd_;
  std::vector<char> buf_;
  size_t pos_ = 0, len_ = 0;
  int64_t base_ = 0;  // file offset of buf_[0]
  bool dataEnd_ = false;
  bool failed_ = false;
  bool atEnd_ = false;
  bool emptyLineDue_ = false;
  bool inEmptyLine_ = false;
};

// The directives at the start of the first line, applied one by one. A "<%"
// without a ">" after it ends them; it is then text.
void ReadDirectives(DocLines& lines, DocSettings& doc, rt::CodePage codePage) {
  std::string name;
  while (lines.Peek(0) == '<' && lines.Peek(1) == '%') {
    const int64_t start = lines.Tell();
    lines.Skip(2);
    name.clear();
    bool closed = false;
    for (int c; (c = lines.Peek()) != -1;) {
      lines.Skip();
      if (c == '>') {
        closed = true;
        break;
      }
      if (name.size() < kMaxDirectiveName) name += char(c);
    }
    if (!closed) {
      lines.Seek(start);
      return;
    }
    ApplyDirective(rt::Upper(rt::FromCodePage(name, codePage)), doc);
  }
}

// One drawn line: the text up to the next page break ("<%P>" or a form feed)
// or the end of the line, of which the first `keep` bytes are kept.
struct Piece {
  std::string text;
  bool pageBreak = false;
};

// Fills `piece` (whose text keeps its buffer from line to line).
void TakePiece(DocLines& lines, size_t keep, Piece& piece) {
  piece.text.clear();
  piece.pageBreak = false;
  for (int c;;) {
    // Ordinary text in bulk; what ends or breaks a line byte by byte below.
    if (const std::string_view run = lines.PlainRun(); !run.empty()) {
      if (piece.text.size() < keep) piece.text.append(run.substr(0, keep - piece.text.size()));
      lines.Skip(run.size());
      continue;
    }
    if ((c = lines.Peek()) == -1) break;
    if (c == kFormFeed) {
      lines.Skip();
      piece.pageBreak = true;
      break;
    }
    if (c == '<' && lines.Peek(1) == '%' && lines.Peek(2) == 'P' && lines.Peek(3) == '>') {
      lines.Skip(4);
      piece.pageBreak = true;
      break;
    }
    if (piece.text.size() < keep) piece.text += char(c);
    lines.Skip();
  }
}

// After a page break: whether the rest of the line holds more than blanks.
// The place stays where it was.
bool RestHasText(DocLines& lines) {
  const int64_t at = lines.Tell();
  int c;
  while ((c = lines.Peek()) != -1 && IsBlank(c)) lines.Skip();
  lines.Seek(at);
  return c != -1;
}

// The port of a printer as a local device or file to write to: a file:
// device, a parallel or serial device, or a device path. "" when the
// printer's device is anything else (a network or USB printer, a queue of
// its own): its lines then go to the printer as a raw job.
std::string LocalPortPath(const std::string& port, bool* isFile) {
  std::string path;
  *isFile = false;
  if (port.rfind("file:", 0) == 0) {
    path = port.substr(5);
    if (path.rfind("//", 0) == 0)
      path = path.substr(path.find('/', 2) == std::string::npos ? 2 : path.find('/', 2));
    *isFile = true;
  } else if (port.rfind("parallel:", 0) == 0 || port.rfind("serial:", 0) == 0) {
    path = port.substr(port.find(':') + 1);
  } else if (port.rfind("/dev/", 0) == 0) {
    path = port;
  }
  if (size_t q = path.find('?'); q != std::string::npos) path.erase(q);
  return path.empty() || path[0] != '/' ? "" : path;
}

}  // namespace

TaggedRenderer::~TaggedRenderer() { CleanFonts(); }

int TaggedRenderer::PrtL2Pix(int nLength, int nDpi) const { return print::MulDiv(nLength, nDpi, 25400); }

int TaggedRenderer::PrtP2Pix(int nPoints, int nDpi) const { return print::MulDiv(nPoints, nDpi, 72); }

void TaggedRenderer::PrintDoc(KwTextFile& oFile) {
  lReadFailed = false;
  // Working copies of the settings: directives change them for this document.
  DocSettings doc;
  doc.face = oSettings.cPrnFont;
  doc.size = oSettings.nPrnFontSize;
  doc.interval = oSettings.nLineInterval;
  // The reader's file is read in pieces, from its start, by positioned
  // reads of its own.
  if (oFile.Eof()) return;
  DocLines lines(oFile.FileDescriptor());
  // The directives at the start of the first line; the rest of that
  // line is the first line printed.
  const rt::CodePage codePage = oSettings.lOemCodePage ? rt::CodePage::Oem852 : rt::CodePage::Ansi1250;
  lines.StartLine();
  ReadDirectives(lines, doc, codePage);
  // A document without a size is printed at the default size.
  if (doc.size == 0) doc.size = kDefaultFontSize;
  // A fresh device context on the printer, turned as the document asks.
  hPrnDC = nullptr;
  CleanFonts();
  DEVMODE* devMode = oSettings.pDevMode;
  const std::string device = devMode ? DeviceNameOf(*devMode) : "";
  if (devMode && doc.orientation != 0) devMode->dmOrientation = short(doc.orientation);
  hPrnDC = print::PrinterDC::Create(device, devMode ? devMode->dmOrientation : 1);
  if (!hPrnDC) {
    ErrBox("Error creating device context: '" + device + "'");
    return;
  }
  // The document's fonts and the page measures they give.
  CreateFonts(doc.face, doc.size);
  // Lines without a font of their own size keep a readable height and advance.
  if (!hFont) doc.size = kDefaultFontSize;
  UpdateDevPar();
  Notify(oHooks.countDocument);
  // The document, named after its sequence number.
  const std::string docName = "DOC_" + rt::Hex8(oSettings.nJobSeq);
  const std::string output = oSettings.lPrintToFile ? rt::WorkDir() + docName + ".pdf" : "";
  if (hPrnDC->StartDoc(docName, output) <= 0) {
    ErrBox("Function StartDoc fails");
    return;
  }
  // Busy while the lines are printed; the first page opens below.
  if (oHooks.busy) oHooks.busy(true);
  lPageOpen = false;
  const int advance = print::MulDiv(doc.size, doc.interval, 100);
  // The lines. Of a drawn line only what can reach the right edge is
  // kept: every character is at least one pixel wide.
  if (NewPage()) {
    const size_t keep = std::max(size_t(std::max(nRightEdge - nOriginX, 0)), kMinKeptChars) + 5;
    bool pageBreak = false;
    bool pending = true;  // the rest of the first line is printed first
    Piece piece;
    for (int counter = 0;; ++counter) {
      // Text after a page break on the last line is still printed.
      if (counter != 0 && ((lines.Eof() && !pending) || !lPageOpen)) break;
      int style = doc.style;
      if (!pending) lines.StartLine();
      TakePiece(lines, keep, piece);
      pending = piece.pageBreak && RestHasText(lines);
      if (!pending) lines.EndLine();
      if (piece.pageBreak) pageBreak = true;
      std::string& line = piece.text;
      rt::RTrimInPlace(line);
      if (line.size() >= 4) {
        if (line.rfind("<%B>", 0) == 0) {
          style = kBold;
          line.erase(0, 4);
        } else if (line.rfind("<%I>", 0) == 0) {
          style = kItalic;
          line.erase(0, 4);
        } else if (line.rfind("<%BI>", 0) == 0) {
          style = kBoldItalic;
          line.erase(0, 5);
        }
      }
      // An ASCII line reads the same in every code page: it needs no copy.
      const bool ascii = rt::IsAscii(line);
      const std::string converted = ascii ? std::string() : rt::FromCodePage(line, codePage);
      if (!PrintLine(ascii ? line : converted, style, advance, doc.size)) break;
      if (pageBreak) {
        if (!NewPage()) break;
        pageBreak = false;
      }
    }
  }
  // The last page and the document end.
  if (lPageOpen) hPrnDC->EndPage();
  lPageOpen = false;
  hPrnDC->EndDoc();
  if (oHooks.busy) oHooks.busy(false);
  // What was read is printed; the operator learns that the rest is missing.
  lReadFailed = lines.Failed();
  if (lReadFailed) ErrBox("Error reading file " + oFile.GivenName() + ": the document is incomplete");
}

bool TaggedRenderer::PrintLine(const std::string& cText, int nStyle, int nAdvance, int nSize) {
  if (!lPageOpen || !hPrnDC) return false;
  const int advance = PrtP2Pix(nAdvance, nDpiY);
  const int height = PrtP2Pix(nSize, nDpiY);
  if (nLineY + advance > nPageBottom && !NewPage()) return false;
  if (cText.empty()) {
    nLineY += advance;
    return true;
  }
  gui::HFONT font = nStyle == kBold         ? hFontBold
                    : nStyle == kItalic     ? hFontItalic
                    : nStyle == kBoldItalic ? hFontBoldItalic
                                            : hFont;
  if (!font) font = hFont;
  if (font) hPrnDC->SelectFont(gui::FontOf(font));
  const int top = nOriginY + nLineY;
  // Integer halving rounds towards minus infinity.
  const int half = height >= 0 ? height / 2 : -((-height + 1) / 2);
  hPrnDC->DrawText(cText, QRect(QPoint(nOriginX, top), QPoint(nRightEdge - 1, top + height + half - 1)));
  nLineY += advance;
  return true;
}

bool TaggedRenderer::NewPage() {
  if (lPageOpen) {
    hPrnDC->EndPage();
    lPageOpen = false;
  }
  nOriginX = 0;
  nOriginY = 0;
  nLineY = 0;
  if (!hPrnDC || hPrnDC->StartPage() <= 0) {
    ErrBox("Function StartPage failed");
    lPageOpen = false;
  } else {
    lPageOpen = true;
    Notify(oHooks.countPage);
    nOriginX = PrtL2Pix(nLeftMargin, nDpiX);
    nOriginY = PrtL2Pix(nTopMargin, nDpiY);
  }
  Notify(oHooks.showCounts);
  return lPageOpen;
}

void TaggedRenderer::CreateFonts(const std::string& cFace, int nSize) {
  const std::string face = cFace.empty() ? oSettings.cPrnFont : cFace;
  int size = nSize == 0 ? oSettings.nPrnFontSize : nSize;
  if (size == 0) size = kDefaultFontSize;
  const int height = hPrnDC ? print::MulDiv(size, hPrnDC->GetDeviceCaps(print::LOGPIXELSY), 72) : -1;
  // A size that gives no character height (negative, or too large to
  // compute) makes no font.
  if (height > 0) {
    hFont = KwLoadFont(face, -height, false, false);
    hFontBold = KwLoadFont(face, -height, true, false);
    hFontItalic = KwLoadFont(face, -height, false, true);
    hFontBoldItalic = KwLoadFont(face, -height, true, true);
  }
  if (!hFont) ErrBox("Error creating font " + face + " [" + std::to_string(size) + "]");
}

void TaggedRenderer::CleanFonts() {
  for (gui::HFONT* font : {&hFont, &hFontBold, &hFontItalic, &hFontBoldItalic}) {
    if (*font) gui::DeleteObject(*font);
    *font = nullptr;
  }
}

void TaggedRenderer::UpdateDevPar() {
  if (!hPrnDC) return;
  nDpiX = hPrnDC->GetDeviceCaps(print::LOGPIXELSX);
  nDpiY = hPrnDC->GetDeviceCaps(print::LOGPIXELSY);
  nPaperWidth = print::MulDiv(hPrnDC->GetDeviceCaps(print::PHYSICALWIDTH), 25400, nDpiX);
  nPaperHeight = print::MulDiv(hPrnDC->GetDeviceCaps(print::PHYSICALHEIGHT), 25400, nDpiY);
  nOffsetX = print::MulDiv(hPrnDC->GetDeviceCaps(print::PHYSICALOFFSETX), 25400, nDpiX);
  nOffsetY = print::MulDiv(hPrnDC->GetDeviceCaps(print::PHYSICALOFFSETY), 25400, nDpiY);
  nLeftMargin = std::max(0, oSettings.nLeftMargin - nOffsetX);
  nTopMargin = std::max(0, oSettings.nTopMargin - nOffsetY);
  nBottomMargin = oSettings.nBottomMargin;
  nRightMargin = oSettings.nRightMargin;
  nPageBottom = PrtL2Pix(nPaperHeight - nTopMargin - nBottomMargin, nDpiY);
  // Lines never go below the printable area, where they would be lost (a
  // bottom margin smaller than the unprintable edge).
  nPageBottom = std::min(nPageBottom, hPrnDC->GetDeviceCaps(print::VERTRES) - PrtL2Pix(nTopMargin, nDpiY));
  nRightEdge = PrtL2Pix(nPaperWidth - nOffsetX - nRightMargin, nDpiX);
}

void TaggedRenderer::PrintFile(const std::string& cFileName) {
  KwTextFile oFile(cFileName);
  if (!oFile.Ready()) {
    ErrBox("Error opening file or file is empty");
    oFile.Close();
    return;
  }
  // The current printer by its name, compared in its first 25 characters.
  PrintersEnum printers;
  const std::string wanted = rt::Left(oSettings.cPrinterName, 25);
  size_t match = 0;
  for (size_t i = 1; i <= printers.NumOfPrinters(); ++i)
    if (rt::Left(printers.PrinterName(i), 25) == wanted) {
      match = i;
      break;
    }
  if (match == 0 || oSettings.cPrinterName.empty()) {
    ErrBox("Error opening printer port");
    return;
  }
  // The port: a local device or file is written directly; any other device
  // gets the lines as one raw job on the printer.
  const std::string port = rt::Trim(printers.PrinterDriverPort(match));
  bool isFile = false;
  const std::string path = spool::IsBuiltIn(printers.PrinterName(match)) ? "" : LocalPortPath(port, &isFile);
  std::string bytes;
  while (!oFile.Eof()) {
    std::string line = oFile.ReadLn();
    if (oFile.Eof() && line.empty()) break;  // the end, not an empty last line
    bytes += line;
    bytes += "\r\n";
  }
  const bool readFailed = oFile.ReadFailed();
  oFile.Close();
  // Half a file is not sent: the port would print it as if it were whole.
  if (readFailed) {
    ErrBox("Error reading file " + rt::Trim(cFileName));
    return;
  }
  bool written = false;
  if (!path.empty()) {
    // A device is never created; a file device is created or emptied.
    rt::FileHandle port = rt::OpenPortForWriting(path, isFile);
    if (!port) {
      ErrBox("Error opening printer port");
      return;
    }
    Notify(oHooks.countDocument);
    written = rt::WriteAll(port.fd(), bytes);
    written = port.Close() && written;
  } else {
    rt::FileHandle temp = rt::CreateUnnamedTemp();
    if (!temp || !rt::WriteAll(temp.fd(), bytes) || !rt::Seek(temp.fd(), 0)) {
      ErrBox("Error opening printer port");
      return;
    }
    Notify(oHooks.countDocument);
    written = RawDataToPrinter(printers.PrinterName(match), rt::Trim(cFileName), temp.fd());
  }
  if (written)
    ++nPortCopies;
  else
    ErrBox("Error writing printer port");
  Notify(oHooks.countPage);
  Notify(oHooks.showCounts);
}
