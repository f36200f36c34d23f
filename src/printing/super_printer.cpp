/*
 * Lays lines out into Items at the moment they are added: each Item holds its text, 1-based font
 * index, position and page. The position comes from nCurrentY, which CalcNextLinePos lowers by one
 * line height and resets at the top of a new page. Start resets the item cursor and runs the base
 * job, which calls PrinterExpose once per page. Each call draws the consecutive items of one page,
 * switching fonts from the shared table, and returns true while another page follows. When the
 * setup dialog is cancelled, lValid stays false and every adder and Start does nothing.
 */
#include "printing/super_printer.h"

#include <algorithm>

#include "platform/print/line_drawing.h"
#include "platform/runtime/strings.h"

namespace {

// The text whose height is the line advance.
const char* const kHeightSample = "THE_GREAT_SUPERPRINTER_CLASS";

// The class library's predefined font number 1 ("FONTMODERN10").
print::Font FontModern10() { return print::Font(print::FONTMODERN, 10.0, "Liberation Mono"); }

}  // namespace

std::pair<print::PrintingDevice, bool> SuperPrinter::SetPrintingDevice(const print::PrintingDevice* device) {
  if (device) return {*device, true};
  print::PrintingDevice chosen;
  bool accepted = chosen.Setup();
  return {chosen, accepted};
}

// Delegates so that the setup dialog runs once and its result feeds both the base printer and
// oJobDevice.
SuperPrinter::SuperPrinter(const std::string& jobName, const print::PrintingDevice* device)
    : SuperPrinter(jobName, SetPrintingDevice(device)) {}

// An empty job name becomes "SUPERPrinter" for the base job and for cPrintJobName alike.
SuperPrinter::SuperPrinter(const std::string& jobName, std::pair<print::PrintingDevice, bool> chosen)
    : print::Printer(jobName.empty() ? "SUPERPrinter" : jobName, &chosen.first),
      cPrintJobName(jobName.empty() ? "SUPERPrinter" : jobName),
      oJobDevice(chosen.first) {
  // A cancelled setup dialog leaves the job unusable.
  if (!chosen.second || !print::Printer::IsValid()) return;
  // Set before SetFont, which does nothing on an invalid printer. ComputePage must precede it, and
  // the font must be set before nCurrentY, which needs the line height.
  lValid = true;
  ComputePage();
  SetFont("FONTMODERN10", FontModern10());
  nCurrentY = nTopPosition - nLineHeight;
}

void SuperPrinter::ComputePage() {
  // y grows upwards. With a canvas of height 3000, bottom 0 and right edge 2000, the default
  // margins give a top of 2850, a bottom limit of 150 and a right limit of 1800.
  const print::BoundingBox canvas = CanvasArea();
  nPageHeight = canvas.Height();
  nPageBottom = canvas.Bottom();
  nTopPosition = nPageHeight - nTopMargin;
  nBottomLimit = nPageBottom + nBottomMargin;
  nRightLimit = canvas.Right() - nRightMargin;
  nCurrentY = nTopPosition;
}

// Measured in the currently selected font, so the line advance follows each font change.
int SuperPrinter::MeasureLineHeight() const { return SizeText(kHeightSample).Height; }

int SuperPrinter::WidthOf(const std::string& text) const { return SizeText(text).Width; }

// With a left margin of 200 and a right limit of 1800, a text 1600 wide fits and one 1601 wide
// does not.
bool SuperPrinter::Fits(const std::string& text) const { return nLeftMargin + WidthOf(text) <= nRightLimit; }

// The first font registered becomes font 1 whatever its name. A known name selects its entry and
// ignores `font`; a new name is appended. The old height is measured before the switch.
void SuperPrinter::SetFont(const std::string& name, const print::Font& font) {
  if (!lValid) return;
  int previousHeight = 0;
  if (aFontTable.empty()) {
    aFontTable.emplace_back(name, font);
    nCurrentFont = 1;
  } else {
    previousHeight = MeasureLineHeight();
    auto it = std::find_if(aFontTable.begin(), aFontTable.end(),
                           [&](const auto& entry) { return entry.first == name; });
    if (it != aFontTable.end()) {
      nCurrentFont = int(it - aFontTable.begin()) + 1;
    } else {
      aFontTable.emplace_back(name, font);
      nCurrentFont = int(aFontTable.size());
    }
  }
  print::Printer::SetFont(aFontTable[size_t(nCurrentFont - 1)].second);
  nLineHeight = MeasureLineHeight();
  // The next line keeps its top edge.
  if (previousHeight != 0 && previousHeight != nLineHeight) nCurrentY += previousHeight - nLineHeight;
}

void SuperPrinter::CalcNextLinePos() {
  // Items are placed only above the bottom limit. With top 2850 and height 50, the line that would
  // fall to 150 or below instead starts page n+1 at 2800.
  nCurrentY -= nLineHeight;
  if (nCurrentY <= nBottomLimit) {
    ++nPageNumber;
    nCurrentY = nTopPosition - nLineHeight;
    lNewPage = true;
  } else {
    lNewPage = false;
  }
}

void SuperPrinter::AddItem(const std::string& text) {
  // The position is fixed when the item is added, so changing margins or fonts later does not move
  // it.
  aItems.push_back({text, nCurrentFont, print::Point(nLeftMargin, nCurrentY), nPageNumber});
  CalcNextLinePos();
}

void SuperPrinter::QOut(const std::optional<std::string>& text) {
  if (!lValid || !text) return;
  AddLine(*text);
}

void SuperPrinter::QCRLFOut(const std::optional<std::string>& text) {
  if (!lValid || !text) return;
  std::string rest = *text;
  // Every line feed is dropped first, then each carriage return ends a line. "a\r\nb" gives "a"
  // and "b", and "a\r" gives "a" and an empty line.
  rest.erase(std::remove(rest.begin(), rest.end(), '\n'), rest.end());
  for (size_t cr; (cr = rest.find('\r')) != std::string::npos; rest.erase(0, cr + 1))
    AddLine(rest.substr(0, cr));
  AddLine(rest);
}

void SuperPrinter::AddLineSpace() {
  if (lValid) CalcNextLinePos();
}

void SuperPrinter::DrawLine() {
  // A rule takes one line slot like text and is marked by kRuleItem.
  if (lValid) AddItem(kRuleItem);
}

namespace {
bool IsBlank(char32_t c) { return c == U' ' || c == U'\t' || c == U'\r' || c == U'\n'; }
}  // namespace

size_t SuperPrinter::FittingChars(const std::u32string& chars, size_t from, size_t end) const {
  // A text only grows wider with more characters: the fitting length is
  // bracketed by doubling, then halved down, so a line is measured a few
  // times over its own length and never over the whole rest of a long text.
  auto fits = [&](size_t n) { return Fits(rt::CharsToUtf8(chars.substr(from, n))); };
  // The width is assumed to grow with the character count. With 10 characters of which 6 fit, 1, 2
  // and 4 fit and 8 does not; halving between 4 and 8 tries 6 (fits) and then 7 (fails), giving 6.
  // An empty range gives 0.
  const size_t rest = end - from;
  size_t good = 0, bad = 1;
  while (bad <= rest && fits(bad)) {
    good = bad;
    bad *= 2;
  }
  if (bad > rest) {
    if (good == rest || fits(rest)) return rest;
    bad = rest;
  }
  while (bad - good > 1) {
    const size_t mid = good + (bad - good) / 2;
    (fits(mid) ? good : bad) = mid;
  }
  return good;
}

void SuperPrinter::AddLine(std::string text) {
  for (size_t tab; (tab = text.find('\t')) != std::string::npos;)
    text.replace(tab, 1, std::string(size_t(std::max(0, nTabSpaces)), ' '));
  // With cutting off, a too-wide line is kept whole as one item.
  if (!lLineCutOn || Fits(text)) {
    AddItem(text);
    return;
  }
  // The first character of cCutChar, or a space when it is empty.
  const char32_t cut = rt::Utf8ToChars(cCutChar).empty() ? U' ' : rt::Utf8ToChars(cCutChar)[0];
  const std::u32string chars = rt::Utf8ToChars(text);
  // The text still to place is chars[from, end).
  size_t from = 0, end = chars.size();
  while (true) {
    const size_t fit = FittingChars(chars, from, end);
    if (fit == end - from) {
      AddItem(rt::CharsToUtf8(chars.substr(from, end - from)));
      return;
    }
    // The last cut character after which the text still fits.
    const size_t at = fit == 0 ? std::u32string::npos : chars.rfind(cut, from + fit - 1);
    if (at == std::u32string::npos || at < from) {
      AddLineCutNoChar(rt::CharsToUtf8(chars.substr(from, end - from)));
      return;
    }
    AddItem(rt::CharsToUtf8(chars.substr(from, at + 1 - from)));
    // The rest is trimmed before it is cut again.
    from = at + 1;
    while (end > from && IsBlank(chars[end - 1])) --end;
    while (from < end && IsBlank(chars[from])) ++from;
  }
}

void SuperPrinter::AddLineCutNoChar(std::string text) {
  const std::u32string chars = rt::Utf8ToChars(text);
  for (size_t from = 0; from < chars.size();) {
    // The longest part that fits; a character wider than the whole line
    // still gets a line of its own.
    const size_t n = std::max<size_t>(1, FittingChars(chars, from, chars.size()));
    AddItem(rt::CharsToUtf8(chars.substr(from, n)));
    from += n;
  }
}

int SuperPrinter::LeftMargin(int value) {
  // The value is checked against the right margin, not the right limit: with a right margin of
  // 200, 150 is taken and 200 or 0 leaves the margin unchanged.
  if (value > 0 && value < nRightMargin) nLeftMargin = value;
  return nLeftMargin;
}

void SuperPrinter::CutChar(const std::string& value) {
  std::u32string chars = rt::Utf8ToChars(value);
  // An empty value keeps the old character; a longer one keeps its first code point, not its first
  // byte.
  if (!chars.empty()) cCutChar = rt::CharsToUtf8(chars.substr(0, 1));
}

bool SuperPrinter::Start() {
  if (!lValid) return false;
  // Restarting from the first item lets the same layout be printed again.
  nNextItem = 0;
  return print::Printer::Start();
}

bool SuperPrinter::PrinterExpose(int) {
  // A job without items is one empty page.
  if (nNextItem >= aItems.size()) return false;
  // The page number argument is ignored: the page drawn is the page of the first item not yet
  // drawn.
  const int page = aItems[nNextItem].page;
  if (lPrintFrame) DoPrintFrame();
  // The page starts in the current font, whatever the last page ended with.
  int fontInUse = nCurrentFont;
  print::Printer::SetFont(aFontTable[size_t(fontInUse - 1)].second);
  for (; nNextItem < aItems.size(); ++nNextItem) {
    const Item& item = aItems[nNextItem];
    if (item.page != page) return true;
    if (item.font != fontInUse) {
      fontInUse = item.font;
      print::Printer::SetFont(aFontTable[size_t(fontInUse - 1)].second);
    }
    if (item.text == kRuleItem)
      DrawRule(item.at.Y);
    else
      TextPrint(item.text, item.at);
  }
  return false;
}

void SuperPrinter::DrawRule(int y) {
  int base;
  // A rule at least as thick as a line is cut to the line height, and that cut stays in
  // nLineThick.
  if (nLineThick >= nLineHeight) {
    base = y + nLineHeight;
    nLineThick = nLineHeight;
  } else {
    // Centres the rule in its slot: for y 1000, height 50 and thickness 2, the base is 1026 and
    // lines are drawn at 1025 and 1024.
    base = y + nLineHeight / 2 + nLineThick / 2;
  }
  // The rule runs nOverMargin past both margins.
  const int x1 = nLeftMargin - nOverMargin + nLineThick / 2, x2 = nRightLimit + nOverMargin + nLineThick / 2;
  for (int j = 1; j <= nLineThick; ++j)
    print::DrawLine(*this, print::Point(x1, base - j), print::Point(x2, base - j));
}

void SuperPrinter::DoPrintFrame() {
  // The frame lies nOverMargin beyond the left margin, the right limit and the top position. Each
  // side is nLineThick parallel lines.
  const int l = nLeftMargin - nOverMargin, r = nRightLimit + nOverMargin, h = nLineThick / 2;
  const int top = nTopPosition + nOverMargin, bottom = nBottomLimit + nOverMargin;
  for (int i = 1; i <= nLineThick; ++i) {
    print::DrawLine(*this, print::Point(l + h, bottom - i), print::Point(r + h, bottom - i));
    print::DrawLine(*this, print::Point(l + h, top + i), print::Point(r + h, top + i));
    print::DrawLine(*this, print::Point(l + i, top + nLineThick), print::Point(l + i, bottom - nLineThick));
    print::DrawLine(*this, print::Point(r + i, top + nLineThick), print::Point(r + i, bottom - nLineThick));
  }
}

void SuperPrinter::Destroy() {
  // Afterwards lValid is false, so the object takes no more lines and Start returns false.
  aFontTable.clear();
  aItems.clear();
  lValid = false;
}
