// The tagged renderer of the main dialog: a plain-text document with a line
// of directives at its top (font, size, line interval, default style, paper
// orientation) and tags in its text (page break, bold, italic, bold italic),
// drawn line by line on the current printer through its device context.
// Beside it, PrintFile copies a text file to the current printer's port.

#include <QRect>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/print/printer.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/files.h"
#include "platform/runtime/strings.h"
#include "printing/font_services.h"
#include "printing/kw_text_file.h"
#include "printing/printer_globals.h"
#include "printing/printers_enum.h"
#include "platform/spool/spooler.h"
#include "printing/raw_data_to_printer.h"
#include "printserver/main_dialog.h"
#include "printserver/message_boxes.h"

namespace {

constexpr char kFormFeed = '\f';
// The size of a document that names none (no "H:" directive, no size set).
constexpr int kDefaultFontSize = 10;
enum Style { kNormal = 0, kBold = 1, kItalic = 2, kBoldItalic = 3 };

// The leading number of a directive's value, as an integer ("12.5" -> 12,
// "x" -> 0).
int DirectiveNumber(const std::string& text) { return int(std::strtod(text.c_str(), nullptr)); }

struct DocSettings {
  std::string face;
  int size = 0;
  int style = kNormal;
  int orientation = 0;   // 0 none, else 1 portrait / 2 landscape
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
    doc.size = DirectiveNumber(name.substr(2));
  } else if (name.rfind("L:", 0) == 0) {
    doc.interval = DirectiveNumber(name.substr(2));
  }
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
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
    if (path.rfind("//", 0) == 0) path = path.substr(path.find('/', 2) == std::string::npos ? 2 : path.find('/', 2));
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

int MainDialog::PrtL2Pix(int nLength, int nDpi) const { return print::MulDiv(nLength, nDpi, 25400); }

int MainDialog::PrtP2Pix(int nPoints, int nDpi) const { return print::MulDiv(nPoints, nDpi, 72); }

void MainDialog::PrintDoc(KwTextFile& oFile) {
  // 1. Working copies of the dialog's settings.
  DocSettings doc;
  doc.face = cPrnFont;
  doc.size = nPrnFontSize;
  doc.interval = nLineInterval;
  // 2.-3. The first line.
  if (oFile.Eof()) return;
  const rt::CodePage codePage = lOemCodePage ? rt::CodePage::Oem852 : rt::CodePage::Ansi1250;
  auto readLine = [&] { return rt::FromCodePage(rt::RTrim(oFile.ReadLn()), codePage); };
  std::string line = readLine();
  // 4. Directives at the start of the first line.
  while (rt::CharLen(line) > 2 && line.rfind("<%", 0) == 0) {
    size_t close = line.find('>');
    if (close == std::string::npos) break;
    ApplyDirective(rt::Upper(line.substr(2, close - 2)), doc);
    line.erase(0, close + 1);
  }
  std::string pending = line;
  // A document without a size is printed at the default size.
  if (doc.size == 0) doc.size = kDefaultFontSize;
  // 5.-8. A fresh device context on the current printer.
  hPrnDC = nullptr;
  CleanFonts();
  std::string device = hDevMode ? DeviceNameOf(*hDevMode) : "";
  if (hDevMode && doc.orientation != 0) hDevMode->dmOrientation = short(doc.orientation);
  hPrnDC = print::PrinterDC::Create(device, hDevMode ? hDevMode->dmOrientation : 1);
  if (!hPrnDC) {
    ErrBox("Error creating device context: '" + device + "'");
    return;
  }
  // 9.-10.
  CreateFonts(doc.face, doc.size);
  // Lines without a font of their own size keep a readable height and advance.
  if (!hFont) doc.size = kDefaultFontSize;
  UpdateDevPar();
  oJobLoop.AddToCounts(1, 0);
  // 11. The document, named after the claim sequence.
  const std::string docName = "DOC_" + rt::Hex8(oJobLoop.JobSeq());
  const std::string output = lPrintToFile ? rt::WorkDir() + docName + ".pdf" : "";
  if (hPrnDC->StartDoc(docName, output) <= 0) {
    ErrBox("Function StartDoc fails");
    return;
  }
  // 12.-13.
  oPB4->Disable();
  SetCaption("Print server [BUSY]");
  lPageOpen = false;
  const int advance = print::MulDiv(doc.size, doc.interval, 100);
  // 14.-15. The lines.
  if (NewPage()) {
    bool pageBreak = false;
    for (int counter = 0;; ++counter) {
      // Text after a page break on the last line is still printed.
      if (counter != 0 && ((oFile.Eof() && pending.empty()) || !lPageOpen)) break;
      int style = doc.style;
      if (!pending.empty() || counter == 0) {
        line = pending;
        pending.clear();
      } else {
        line = readLine();
      }
      if (!line.empty()) {
        ReplaceAll(line, "<%P>", std::string(1, kFormFeed));
        if (size_t ff = line.find(kFormFeed); ff != std::string::npos) {
          pending = line.substr(ff + 1);
          line = rt::RTrim(line.substr(0, ff));
          pageBreak = true;
        }
      }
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
      if (!PrintLine(line, style, advance, doc.size)) break;
      if (pageBreak) {
        if (!NewPage()) break;
        pageBreak = false;
      }
    }
  }
  // 16.
  if (lPageOpen) hPrnDC->EndPage();
  lPageOpen = false;
  hPrnDC->EndDoc();
  SetCaption("Print server");
  oPB4->Enable();
  // What was read is printed; the operator learns that the rest is missing.
  if (oFile.ReadFailed()) ErrBox("Error reading file " + oFile.GivenName() + ": the document is incomplete");
}

bool MainDialog::PrintLine(const std::string& cText, int nStyle, int nAdvance, int nSize) {
  if (!lPageOpen || !hPrnDC) return false;
  const int advance = PrtP2Pix(nAdvance, nDpiY);
  const int height = PrtP2Pix(nSize, nDpiY);
  if (nLineY + advance > nPageBottom && !NewPage()) return false;
  if (cText.empty()) {
    nLineY += advance;
    return true;
  }
  gui::HFONT font = nStyle == kBold ? hFontBold : nStyle == kItalic ? hFontItalic : nStyle == kBoldItalic ? hFontBoldItalic : hFont;
  if (!font) font = hFont;
  if (font) hPrnDC->SelectFont(gui::FontOf(font));
  const int top = nOriginY + nLineY;
  // Integer halving rounds towards minus infinity.
  const int half = height >= 0 ? height / 2 : -((-height + 1) / 2);
  hPrnDC->DrawText(cText, QRect(QPoint(nOriginX, top), QPoint(nRightEdge - 1, top + height + half - 1)));
  nLineY += advance;
  return true;
}

bool MainDialog::NewPage() {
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
    oJobLoop.AddToCounts(0, 1);
    nOriginX = PrtL2Pix(nLeftMargin, nDpiX);
    nOriginY = PrtL2Pix(nTopMargin, nDpiY);
  }
  UpdateStat();
  return lPageOpen;
}

void MainDialog::CreateFonts(const std::string& cFace, int nSize) {
  const std::string face = cFace.empty() ? cPrnFont : cFace;
  int size = nSize == 0 ? nPrnFontSize : nSize;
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

void MainDialog::CleanFonts() {
  for (gui::HFONT* font : {&hFont, &hFontBold, &hFontItalic, &hFontBoldItalic}) {
    if (*font) gui::DeleteObject(*font);
    *font = nullptr;
  }
}

void MainDialog::UpdateDevPar() {
  if (!hPrnDC) return;
  nDpiX = hPrnDC->GetDeviceCaps(print::LOGPIXELSX);
  nDpiY = hPrnDC->GetDeviceCaps(print::LOGPIXELSY);
  nPaperWidth = print::MulDiv(hPrnDC->GetDeviceCaps(print::PHYSICALWIDTH), 25400, nDpiX);
  nPaperHeight = print::MulDiv(hPrnDC->GetDeviceCaps(print::PHYSICALHEIGHT), 25400, nDpiY);
  nOffsetX = print::MulDiv(hPrnDC->GetDeviceCaps(print::PHYSICALOFFSETX), 25400, nDpiX);
  nOffsetY = print::MulDiv(hPrnDC->GetDeviceCaps(print::PHYSICALOFFSETY), 25400, nDpiY);
  const ParamsRecord& rec = *pParams;
  nLeftMargin = std::max(0, ParamsGetLong(rec, PAR_LEFT) - nOffsetX);
  nTopMargin = std::max(0, ParamsGetLong(rec, PAR_TOP) - nOffsetY);
  nBottomMargin = ParamsGetLong(rec, PAR_BOTTOM);
  nRightMargin = ParamsGetLong(rec, PAR_RIGHT);
  nPageBottom = PrtL2Pix(nPaperHeight - nTopMargin - nBottomMargin, nDpiY);
  // Lines never go below the printable area, where they would be lost (a
  // bottom margin smaller than the unprintable edge).
  nPageBottom = std::min(nPageBottom, hPrnDC->GetDeviceCaps(print::VERTRES) - PrtL2Pix(nTopMargin, nDpiY));
  nRightEdge = PrtL2Pix(nPaperWidth - nOffsetX - nRightMargin, nDpiX);
}

void MainDialog::PrintFile(const std::string& cFileName) {
  KwTextFile oFile(cFileName);
  if (!oFile.Ready()) {
    ErrBox("Error opening file or file is empty");
    oFile.Close();
    return;
  }
  // The current printer by its name, compared in its first 25 characters.
  PrintersEnum printers;
  const std::string wanted = rt::Left(gcPrinterName, 25);
  size_t match = 0;
  for (size_t i = 1; i <= printers.NumOfPrinters(); ++i)
    if (rt::Left(printers.PrinterName(i), 25) == wanted) {
      match = i;
      break;
    }
  if (match == 0 || gcPrinterName.empty()) {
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
    if (oFile.Eof() && line.empty()) break;   // the end, not an empty last line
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
    oJobLoop.AddToCounts(1, 0);
    written = rt::WriteAll(port.fd(), bytes);
    written = port.Close() && written;
  } else {
    rt::FileHandle temp = rt::CreateUnnamedTemp();
    if (!temp || !rt::WriteAll(temp.fd(), bytes) || !rt::Seek(temp.fd(), 0)) {
      ErrBox("Error opening printer port");
      return;
    }
    oJobLoop.AddToCounts(1, 0);
    written = RawDataToPrinter(printers.PrinterName(match), rt::Trim(cFileName), temp.fd());
  }
  if (!written) ErrBox("Error writing printer port");
  oJobLoop.AddToCounts(0, 1);
  UpdateStat();
}
