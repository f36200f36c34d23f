// The tagged renderer: a plain-text document with a line of directives at its
// top (font, size, line interval, default style, paper orientation) and tags
// in its text (page break, bold, italic, bold italic), drawn line by line on
// a printer through its device context; and the copy of a text file to the
// port of a printer.
//
// The renderer takes its settings as they are given (the main dialog's
// values, or the settings file read by the toolkit) and tells its owner what
// happened through optional hooks; it knows nothing of windows or the server.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/gui/gdi_fonts.h"
#include "platform/print/printer_dc.h"

class KwTextFile;
struct DEVMODE;

struct RenderSettings {
  std::string cPrnFont;       // font face
  int nPrnFontSize = 0;       // points; 0: the renderer's default size
  bool lPrintToFile = false;  // documents go into a PDF in the work directory
  bool lOemCodePage = false;  // the text is in the OEM code page (else ANSI)
  int nLineInterval = 100;    // percent
  // Margins in micrometres, as the settings record stores them.
  int32_t nTopMargin = 0, nLeftMargin = 0, nBottomMargin = 0, nRightMargin = 0;
  std::string cPrinterName;  // the printer whose port PrintFile writes to
  // The device record of the printer documents are drawn on (not owned). An
  // orientation directive is written into it and kept for later documents.
  DEVMODE* pDevMode = nullptr;
  uint32_t nJobSeq = 0;  // names the document: "DOC_" and 8 hex digits
};

class TaggedRenderer {
 public:
  // What the owner may want to know; an unset hook is skipped.
  struct Hooks {
    std::function<void(bool busy)> busy;  // a document starts printing (true) or ends (false)
    std::function<void()> countDocument;  // a document or a port copy was begun
    std::function<void()> countPage;      // a page was started, or a port copy done
    std::function<void()> showCounts;     // after each page start and port copy
  };

  TaggedRenderer() = default;
  ~TaggedRenderer();
  TaggedRenderer(const TaggedRenderer&) = delete;
  TaggedRenderer& operator=(const TaggedRenderer&) = delete;

  void SetSettings(const RenderSettings& settings) { oSettings = settings; }
  const RenderSettings& Settings() const { return oSettings; }
  void SetHooks(Hooks hooks) { oHooks = std::move(hooks); }

  void PrintDoc(KwTextFile& oFile);
  bool PrintLine(const std::string& cText, int nStyle, int nAdvance, int nSize);
  bool NewPage();
  void CreateFonts(const std::string& cFace, int nSize);
  void CleanFonts();
  void UpdateDevPar();
  int PrtL2Pix(int nLength, int nDpi) const;  // micrometres -> pixels
  int PrtP2Pix(int nPoints, int nDpi) const;  // points -> pixels
  void PrintFile(const std::string& cFileName);

  // The device context of the last document (nullptr before one, or after
  // it was released); kept until the next document or a release.
  const print::PrinterDC* DeviceContext() const { return hPrnDC.get(); }
  // The slot itself, for an owner that releases the context (a stop of the
  // server, a change of printer) by assigning nullptr.
  std::unique_ptr<print::PrinterDC>& DeviceContextSlot() { return hPrnDC; }
  // The last document's file could not be read to its end.
  bool DocReadFailed() const { return lReadFailed; }
  // Port copies that reached the port (or the spooler) in full.
  int PortCopies() const { return nPortCopies; }

 private:
  void Notify(const std::function<void()>& hook) const {
    if (hook) hook();
  }

  RenderSettings oSettings;
  Hooks oHooks;
  std::unique_ptr<print::PrinterDC> hPrnDC;
  // Device metrics and margins in micrometres unless pixels are named.
  int nDpiX = 0, nDpiY = 0;
  int nPaperWidth = 0, nPaperHeight = 0;
  int nOffsetX = 0, nOffsetY = 0;
  int nLeftMargin = 0, nTopMargin = 0, nRightMargin = 0, nBottomMargin = 0;
  int nPageBottom = 0;  // pixels below nOriginY
  int nRightEdge = 0;   // pixels
  gui::HFONT hFont = nullptr, hFontBold = nullptr, hFontItalic = nullptr, hFontBoldItalic = nullptr;
  bool lPageOpen = false;
  int nOriginX = 0, nOriginY = 0, nLineY = 0;  // pixels
  bool lReadFailed = false;
  int nPortCopies = 0;
};
