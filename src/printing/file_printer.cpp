#include "printing/file_printer.h"

#include <array>
#include <vector>

#include "platform/runtime/codepage.h"
#include "platform/runtime/error.h"
#include "platform/runtime/file_use.h"
#include "platform/runtime/files.h"
#include "platform/runtime/line_reader.h"
#include "platform/runtime/raise.h"
#include "platform/runtime/strings.h"
#include "printing/printer_globals.h"

namespace {

constexpr char kFormFeed = '\f';
constexpr unsigned char kSingleLine = 196;  // OEM box drawing: single horizontal line
constexpr unsigned char kDoubleLine = 205;  // OEM box drawing: double horizontal line

// OEM (CP852) byte -> Unicode character.
const std::array<char32_t, 256>& OemTable() {
  static const std::array<char32_t, 256> table = [] {
    std::array<char32_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
      QString s = QString::fromStdString(rt::FromCodePage(std::string(1, char(b)), rt::CodePage::Oem852));
      t[b] = s.isEmpty() ? char32_t(b) : char32_t(s.toUcs4().value(0));
    }
    return t;
  }();
  return table;
}

}  // namespace

namespace {
// Of a line longer than this only its start is kept: it reaches far beyond
// the right edge of any page (and memory stays bounded whatever the line).
constexpr size_t kMaxLine = 4096;
// What the dropped rest of a long line may still change: a heading mark and
// the condensed mode of the lines that follow.
constexpr const char* kMarksOfDroppedText = "#{}";
}  // namespace

FilePrinter::FilePrinter(const std::string& fileName, const print::PrintingDevice* device,
                         const std::string& jobName)
    : print::Printer(jobName.empty() ? fileName : jobName, device && device->IsValid() ? device : nullptr) {
  Valid = print::Printer::IsValid();
  if (!Valid) return;
  SetTextOnly(true);  // every line goes out through TextPrint or TextPrintAt
  if (fileName.empty() || !rt::Exists(fileName) || rt::IsFolder(fileName)) Valid = false;
  JobFileName = fileName;
  CanvasTop = uint32_t(CanvasArea().Top());
  FontFace = "Courier New";
  PixelsPerInchX = uint32_t(print::GetDeviceCaps(Handle(), print::LOGPIXELSX));
  PixelsPerInchY = uint32_t(print::GetDeviceCaps(Handle(), print::LOGPIXELSY));
  SetFontSize(10, 6);
}

FilePrinter::~FilePrinter() { Destroy(); }

void FilePrinter::Destroy() {
  Lines.reset();
  if (JobFileHandle >= 0) {
    rt::FileHandle(JobFileHandle).Close();
    JobFileHandle = -1;
  }
}

void FilePrinter::SetFontSize(std::optional<double> charsPerInch, std::optional<double> linesPerInch) {
  if (charsPerInch && *charsPerInch > 0) CharsPerInch = *charsPerInch;
  if (linesPerInch && *linesPerInch > 0) LinesPerInch = *linesPerInch;
  const double c = CharsPerInch, l = LinesPerInch;
  FontDimension = print::Dimension(int(PixelsPerInchX / c), int(PixelsPerInchY / l));
  SetFont(print::Font(print::FONTMODERN, FontDimension, FontFace));
  LineHeight = uint32_t(SizeText("TestText").Height);
  const uint32_t fitting = LineHeight ? uint32_t(CanvasArea().Height()) / LineHeight : 0;
  if (LinesToDrop > fitting) {
    // More lines to take off than fit on the page.
    rt::RaiseOverflow("FilePrinter:SetFontSize");
    LinesPerPage = 0;
  } else {
    LinesPerPage = fitting - LinesToDrop;
  }
  CharAdvance = uint32_t(PixelsPerInchX / c) - 1;
}

std::string FilePrinter::FontName(const std::string& name) {
  std::string previous = FontFace;
  FontFace = name;
  SetFontSize();
  return previous;
}

uint32_t FilePrinter::PageLenAdjust(uint32_t lines) {
  uint32_t previous = LinesToDrop;
  LinesToDrop = lines;
  return previous;
}

bool FilePrinter::Start(int fromPage, int toPage) {
  if (JobFileName.empty() || JobFileHandle >= 0) return false;
  // Never waits on a FIFO or device put in the file's place.
  rt::FileHandle file = rt::OpenRegular(JobFileName);
  if (!file || rt::OpenElsewhere(file.fd()) != rt::FileUse::Free) return false;
  JobFileHandle = file.Release();
  Lines = std::make_unique<rt::LineReader>(JobFileHandle, 1 << 16, kMaxLine, kMarksOfDroppedText);
  PendingLine.clear();
  bool printed = print::Printer::Start(fromPage, toPage);
  // A job whose file could not be read to its end is not printed.
  return printed && !Lines->Failed();
}

bool FilePrinter::PrinterExpose(int) {
  if (!Lines) return false;
  int y = int(CanvasTop) - int(LineHeight);
  const int margin = gnFileLeftMargin == 1 ? 1 : 2;
  SetFontSize(10, 6);
  bool condensed = false;
  bool endOfJob = false;
  bool pageBreak = false;
  // A page that holds no line would never reach the end of the file.
  if (LinesPerPage == 0) return false;
  const auto& oem = OemTable();
  std::string raw;
  std::u32string line;
  for (uint32_t n = 1; n <= LinesPerPage; ++n) {
    if (!PendingLine.empty()) {
      raw = PendingLine;
    } else if (!Lines->Next(raw)) {
      endOfJob = true;
      // A read error gives the job up: nothing of it reaches the printer.
      if (Lines->Failed()) AbandonJob();
      break;
    }
    if (size_t ff = raw.find(kFormFeed); ff != std::string::npos) {
      pageBreak = true;
      std::string rest = raw.substr(ff + 1);
      raw.resize(ff);
      // The next page goes on with what followed the form feed.
      if (rest.empty() && Lines->AtEnd())
        endOfJob = true;
      else if (!rest.empty() || !Lines->Continues())
        Lines->PutBack(std::move(rest));
    }
    if (raw.size() >= 3 && static_cast<unsigned char>(raw[2]) == kSingleLine) {
      raw.assign(raw.size(), '_');
    } else if (raw.size() >= 3 && static_cast<unsigned char>(raw[2]) == kDoubleLine) {
      for (char& ch : raw)
        if (static_cast<unsigned char>(ch) == kDoubleLine) ch = '_';
    }
    line.clear();
    bool heading = false;
    for (unsigned char b : raw) {
      if (b == '\r') continue;
      if (b == '#') heading = true;
      line += oem[b];
    }
    if (heading)
      DrawHeading(line, margin, y);
    else
      DrawTextLine(line, margin, y, condensed);
    PendingLine.clear();
    y -= int(LineHeight);
    if (pageBreak) {
      PendingLine = " ";
      break;
    }
  }
  return !endOfJob;
}

void FilePrinter::DrawHeading(const std::u32string& line, int margin, int y) {
  std::u32string text;
  for (char32_t ch : line)
    if (ch != U'#' && ch != U'}') text += ch;
  size_t first = text.find_first_not_of(U' ');
  size_t last = text.find_last_not_of(U' ');
  std::u32string trimmed = first == std::u32string::npos ? U"" : text.substr(first, last - first + 1);
  const size_t n = trimmed.size();
  std::u32string shown;
  if (n < 50) {
    const size_t columns = n < 16 ? 28 : 46;
    SetFontSize(n < 16 ? 4 : 6, 6);
    // Half of the free columns (rounded down) on the left, the rest on the right.
    const size_t free = columns > n ? columns - n : 0;
    shown = std::u32string(free / 2, U' ') + trimmed + std::u32string(free - free / 2, U' ');
  } else {
    SetFontSize(9, 6);
    shown = text;
  }
  QString q = QString::fromUcs4(shown.data(), qsizetype(shown.size()));
  TextPrint(q.toStdString(), print::Point(margin * int(CharAdvance), y));
  SetFontSize(10, 6);
}

void FilePrinter::DrawTextLine(const std::u32string& line, int margin, int y, bool& condensed) {
  SetFontSize(10, 6);
  int x = margin * int(CharAdvance);  // the margin is measured at 10 characters per inch
  if (condensed) SetFontSize(16.5, 6);
  // Characters of one font go out as one positioned run.
  std::u32string chars;
  std::vector<int> xs;
  auto flush = [&] {
    if (!chars.empty()) TextPrintAt(chars, xs, y);
    chars.clear();
    xs.clear();
  };
  for (char32_t ch : line) {
    switch (ch) {
      case U'\n':
      case U'\r':
        break;
      case U'{':
        if (!condensed) {
          flush();
          condensed = true;
          SetFontSize(16.5, 6);
        }
        break;
      case U'}':
        if (condensed) {
          flush();
          condensed = false;
          SetFontSize(10, 6);
        }
        break;
      case U' ':
        x += int(CharAdvance);
        break;
      default:
        chars += ch;
        xs.push_back(x);
        x += int(CharAdvance);
    }
  }
  flush();
}
