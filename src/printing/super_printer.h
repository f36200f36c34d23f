// A line printer on the page printer: lines are added one by one (QOut,
// QQOut, QCRLFOut), with blank lines, horizontal rules and named fonts, and
// laid out into pages at once; PrinterExpose then draws the pages. Long lines
// are cut at the cut character or between characters, tabs are expanded, and
// a frame can be drawn around the text area of every page.
//
// Lengths are device units; y grows upwards from the bottom of the canvas.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/print/printer.h"

class SuperPrinter : public print::Printer {
 public:
  struct Item {
    std::string text;
    int font;  // index into the font table, from 1
    print::Point at;
    int page;
  };
  // The text of an item that is a rule.
  static constexpr const char* kRuleItem = "__DRAW__LINE__HERE__AND__NOW__";

  // Without a device the default printer's setup dialog is shown; when the
  // operator cancels it the printer is not valid.
  explicit SuperPrinter(const std::string& jobName = "SUPERPrinter",
                        const print::PrintingDevice* device = nullptr);

  bool IsValid() const { return lValid; }
  // Runs the job (nothing when not valid). A job without items prints one
  // empty page.
  bool Start();

  // Selects the font registered under the name, or registers `font` under it.
  void SetFont(const std::string& name, const print::Font& font);
  void QOut(const std::optional<std::string>& text);
  void QQOut(const std::optional<std::string>& text) { QOut(text); }
  // One line per piece between carriage returns; line feeds are dropped.
  void QCRLFOut(const std::optional<std::string>& text);
  void AddLineSpace();
  void DrawLine();
  bool PrinterExpose(int pageNumber) override;
  void Destroy();

  // Properties.
  int LeftMargin() const { return nLeftMargin; }
  int LeftMargin(int value);  // only 0 < value < RightMargin; returns the margin in force
  int RightMargin() const { return nRightMargin; }
  int OverMargin() const { return nOverMargin; }
  void OverMargin(int value) { nOverMargin = value; }
  int LineThick() const { return nLineThick; }
  void LineThick(int value) { nLineThick = value; }
  bool PrintFrame() const { return lPrintFrame; }
  void PrintFrame(bool on) { lPrintFrame = on; }
  bool LineCutOn() const { return lLineCutOn; }
  bool LLineCutOn(bool on) { return lLineCutOn = on; }
  const std::string& CutChar() const { return cCutChar; }
  void CutChar(const std::string& value);  // keeps the first character
  int TabSpaces() const { return nTabSpaces; }
  void TabSpaces(int value) { nTabSpaces = value; }
  bool NewPage() const { return lNewPage; }
  int PageNumber() const { return nPageNumber; }
  const std::string& PrintJobName() const { return cPrintJobName; }

  // The layout, for those who look at it.
  const std::vector<Item>& Items() const { return aItems; }
  int CurrentY() const { return nCurrentY; }
  int LineHeight() const { return nLineHeight; }
  int TopPosition() const { return nTopPosition; }
  int BottomLimit() const { return nBottomLimit; }
  int RightLimit() const { return nRightLimit; }

 private:
  SuperPrinter(const std::string& jobName, std::pair<print::PrintingDevice, bool> chosen);
  // The setup dialog of the device (when none was given): the device and the
  // dialog's answer.
  static std::pair<print::PrintingDevice, bool> SetPrintingDevice(const print::PrintingDevice* device);
  void ComputePage();
  int MeasureLineHeight() const;
  int WidthOf(const std::string& text) const;
  bool Fits(const std::string& text) const;
  // How many characters of chars[from, end) fit the line from its start.
  size_t FittingChars(const std::u32string& chars, size_t from, size_t end) const;
  void CalcNextLinePos();
  void AddItem(const std::string& text);
  void AddLine(std::string text);
  void AddLineCutNoChar(std::string text);
  void DrawRule(int y);
  void DoPrintFrame();

  bool lValid = false;
  std::string cPrintJobName;
  print::PrintingDevice oJobDevice;
  std::vector<std::pair<std::string, print::Font>> aFontTable;
  std::vector<Item> aItems;
  int nCurrentFont = 1;
  int nPageHeight = 0;
  int nPageBottom = 0;
  int nLeftMargin = 200;
  int nRightMargin = 200;
  int nTopMargin = 150;
  int nBottomMargin = 150;
  int nTopPosition = 0;
  int nBottomLimit = 0;
  int nRightLimit = 0;
  int nLineHeight = 0;
  int nCurrentY = 0;
  int nPageNumber = 1;
  bool lNewPage = false;
  size_t nNextItem = 0;  // 0-based
  int nOverMargin = 30;
  int nLineThick = 2;
  bool lPrintFrame = false;
  bool lLineCutOn = true;
  std::string cCutChar = " ";
  int nTabSpaces = 4;
};
