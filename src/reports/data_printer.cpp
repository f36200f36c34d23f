#include "reports/internal/data_printer.h"

#include <algorithm>
#include <cmath>

#include "platform/print/font_info.h"
#include "platform/runtime/format.h"
#include "platform/runtime/international.h"
#include "platform/runtime/strings.h"

namespace reports {

// ---- column values ----

std::string FormatColumnValue(const rt::Value& value) {
  // As a field's formatted text: numbers by Str (here with its default
  // width, as the value has no field width), dates by DToC, logicals T/F.
  switch (value.type()) {
    case rt::Type::String:
      return value.AsString();
    case rt::Type::Date:
      return rt::DToC(value.AsDate());
    case rt::Type::Logic:
      return value.AsLogic() ? "T" : "F";
    case rt::Type::Long:
    case rt::Type::Float:
      return rt::Str(value.AsNumber());
    case rt::Type::Symbol:
      return value.AsSymbol()->name;
    default:
      return "";
  }
}

namespace {

// An exported value of the server read by its name; NIL for a name it does not have.
rt::Value ServerVariable(db::DBServer& server, const rt::Symbol& name) {
  const std::string& n = name.name;
  if (n == "RECNO") return rt::Value(int32_t(server.RecNo()));
  if (n == "RECCOUNT" || n == "LASTREC") return rt::Value(int32_t(server.RecCount()));
  if (n == "FCOUNT") return rt::Value(int32_t(server.FCount()));
  if (n == "NAME") return rt::Value(server.Name());
  if (n == "ALIAS") return rt::Value(server.AliasSym().name);
  if (n == "EOF") return rt::Value(server.EoF());
  if (n == "BOF") return rt::Value(server.BoF());
  if (n == "FOUND") return rt::Value(server.Found());
  if (n == "DELETED") return rt::Value(server.Deleted());
  return {};
}

}  // namespace

// ---- EnhancedFont ----

EnhancedFont::EnhancedFont(int family, double points, const std::string& face, bool bold, bool italic,
                           bool underline)
    : print::Font(family, points, face) {
  SetBold(bold);
  SetItalic(italic);
  SetUnderline(underline);
  ReadLogFont();
}

EnhancedFont::EnhancedFont(int family, print::Dimension cell, const std::string& face, bool bold, bool italic,
                           bool underline)
    : print::Font(family, cell, face) {
  SetBold(bold);
  SetItalic(italic);
  SetUnderline(underline);
  ReadLogFont();
}

void EnhancedFont::ReadLogFont() {
  print::LogFont lf = print::GetLogFont(*this);
  cFaceName = lf.faceName;
  nHeight = lf.height;
  nWidth = lf.width;
}

// ---- DataPrinterColumn ----

DataPrinterColumn::DataPrinterColumn(db::DBServer* server, rt::Value value,
                                     std::optional<std::string> caption, rt::Symbol kind,
                                     std::optional<uint32_t> length, rt::Symbol align)
    : uValue(std::move(value)), oServer(server) {
  if (oServer) {
    if (uValue.IsString())
      nFieldPos = uint32_t(std::max(0, oServer->FieldPos(uValue.AsString())));
    else if (const rt::Symbol* s = uValue.AsSymbol())
      nFieldPos = uint32_t(std::max(0, oServer->FieldPos(s->name)));
    else if (uValue.IsNumber() && uValue.AsNumber() >= 1 && uValue.AsNumber() <= double(oServer->FCount()))
      nFieldPos = uint32_t(uValue.AsNumber());
  }
  if (caption) {
    cCaption = *caption;
  } else if (nFieldPos != 0) {
    // The field's label when the program gave it one, else its name capitalised.
    const std::optional<db::FieldDescription> field = oServer->DataField(nFieldPos);
    cCaption =
        field && field->hyperLabel ? field->hyperLabel->caption : rt::Proper(oServer->FieldName(nFieldPos));
  }
  if (kind.empty()) {
    if (nFieldPos != 0)
      symType = kFieldKind;
    else if (uValue.type() == rt::Type::CodeBlock)
      symType = kCodeBlockKind;
  } else {
    symType = kind;
  }
  if (symType == kServerVarKind && uValue.IsString())
    uValue = rt::Value(rt::Symbol(rt::Upper(uValue.AsString())));
  nLen = length ? *length : uint32_t(std::max(rt::CharLen(Value()), rt::CharLen(cCaption)));
  if (!align.empty()) symAlign = align;
}

void DataPrinterColumn::Value(std::string& out) const {
  if (oServer && symType == kFieldKind && nFieldPos != 0) {
    oServer->FieldGetFormatted(size_t(nFieldPos), out);
    return;
  }
  out = Value();
}

std::string DataPrinterColumn::Value() const {
  if (!oServer) return "??";
  if (symType == kFieldKind) {
    if (nFieldPos == 0) return "??";
    // By number: the field the column was made with, found once when it was made.
    return oServer->FieldGetFormatted(size_t(nFieldPos));
  }
  if (symType == kServerVarKind) {
    const rt::Symbol* name = uValue.AsSymbol();
    return name ? FormatColumnValue(ServerVariable(*oServer, *name)) : "??";
  }
  if (symType == kCodeBlockKind) {
    // The block gets the column itself (not owned by the argument).
    std::shared_ptr<rt::Object> self(std::shared_ptr<rt::Object>(), const_cast<DataPrinterColumn*>(this));
    return FormatColumnValue(uValue.Eval({rt::Value(self)}));
  }
  return "??";
}

// ---- DataPrinter ----

namespace {

std::optional<print::PrintingDevice> Oriented(std::optional<print::PrintingDevice> device, bool landscape) {
  if (!landscape) return device;
  print::PrintingDevice d = device ? *device : print::PrintingDevice();
  d.SetOrientation(print::DMORIENT_LANDSCAPE);
  return d;
}

std::string TitleOf(db::DBServer* server, const std::optional<std::string>& title) {
  if (title) return *title;
  return server ? server->Name() : "";
}

}  // namespace

DataPrinter::DataPrinter(std::optional<print::PrintingDevice> device, db::DBServer* server,
                         std::optional<std::string> title, bool landscape)
    : EnhancedPrinter(TitleOf(server, title), Oriented(std::move(device), landscape)) {
  oServer = server;
  cTitle = TitleOf(server, title);
  // A server that cannot go to its first record cannot be printed.
  if (!oServer || !oServer->Used() || !oServer->GoTop()) {
    lValid = false;
    PrinterError("the table " + cTitle + " cannot be read");
  }
}

size_t DataPrinter::AddColumn(std::shared_ptr<DataPrinterColumn> column) {
  if (column) aColumns.push_back(std::move(column));
  return aColumns.size();
}

size_t DataPrinter::AddColumn(const rt::Value& field) {
  if (field.IsString() || field.IsNumber() || field.AsSymbol())
    aColumns.push_back(std::make_shared<DataPrinterColumn>(oServer, field));
  return aColumns.size();
}

void DataPrinter::UseBodyFont() {
  FontName("Arial");
  SetFontSizePoint(10);
}

void DataPrinter::Configure() {
  if (!oBodyFont) {
    oBodyFont = std::make_unique<EnhancedFont>(print::FONTANY, 10.0, "Arial");
    UseBodyFont();
  }
  if (!oTitleFont) oTitleFont = std::make_unique<EnhancedFont>(print::FONTANY, 32.0, "Arial", true);
  if (aColumns.empty() && oServer)
    for (size_t i = 1; i <= oServer->FCount(); ++i) AddColumn(rt::Value(int32_t(i)));
  const long w = CanvasArea().Width();
  uint32_t row = 0;
  long x = 0;
  uint32_t i = 0;
  memoColumns_.clear();
  for (auto& column : aColumns) {
    column->nPos = ++i;
    column->nWidth = long(column->nLen) * AvgCharWidth();
    if (w < x + column->nWidth) {
      ++row;
      x = 0;
    }
    column->nPixPos = uint32_t(x);
    column->nRow = row;
    x += column->nWidth;
    const auto field = column->symType == kFieldKind && column->oServer
                           ? column->oServer->DataField(column->nFieldPos)
                           : std::nullopt;
    memoColumns_.push_back(field && field->type == 'M');
  }
  lConfigured = true;
}

int DataPrinter::ColumnX(const DataPrinterColumn& column, const std::string& text) const {
  if (column.symAlign != kAlignRight && column.symAlign != kAlignCenter) return int(column.nPixPos);
  return ColumnXForWidth(column, SizeText(text).Width);
}

int DataPrinter::ColumnXForWidth(const DataPrinterColumn& column, long width) const {
  if (column.symAlign == kAlignRight) return int(column.nPixPos + column.nWidth - width);
  if (column.symAlign == kAlignCenter) return int(column.nPixPos) + int((column.nWidth - width) / 2);
  return int(column.nPixPos);
}

void DataPrinter::CellText(const DataPrinterColumn& column, std::string& flat, long& width) const {
  // CR LF, LF CR, CR and LF each become one blank.
  // Cells are short: one plain pass beats two library searches.
  if (std::any_of(flat.begin(), flat.end(), [](char c) { return c == '\r' || c == '\n'; })) {
    const std::string text = std::move(flat);
    flat.clear();
    flat.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c != '\r' && c != '\n') {
        flat += c;
        continue;
      }
      if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c) ++i;
      flat += ' ';
    }
  }
  // A memo may be pages long: it is cut where its column ends. Any other
  // value is shown whole, running into the next column if it must, as far
  // as the page reaches: a number cut short would read as another number.
  const long pageRoom = CanvasArea().Width() - long(column.nPixPos);
  const bool memo = column.nPos >= 1 && column.nPos <= memoColumns_.size() && memoColumns_[column.nPos - 1];
  const long room = memo ? std::min(long(column.nWidth), pageRoom) : pageRoom;
  width = SizeText(flat).Width;
  if (width <= room) return;
  // The longest start of the text that fits.
  size_t fits = 0, tooLong = rt::CharLen(flat);
  while (tooLong - fits > 1) {
    const size_t n = (fits + tooLong) / 2;
    if (SizeText(rt::Left(flat, n)).Width <= room)
      fits = n;
    else
      tooLong = n;
  }
  flat = rt::Left(flat, fits);
  width = SizeText(flat).Width;
}

bool DataPrinter::PrinterExpose(int) {
  // The footer leaves its 11-point font behind: every page is laid out
  // with the body font, as the first one.
  if (!lConfigured)
    Configure();
  else
    UseBodyFont();
  nY = int32_t(nTop) - int32_t(nLineHeight);
  ++nPageNo;
  print::DrawingList objects;
  PrintHeader(objects);
  Draw(objects);
  objects.clear();
  const int32_t bottom = int32_t(3 * nLineHeight);
  // The cells are drawn as they are laid out, in the body font they were
  // measured with (the header gives it back after its title), and before
  // the footer changes the font.
  while (oServer && !oServer->EoF()) {
    uint32_t lastRow = 0;
    for (const auto& column : aColumns) {
      long width = 0;
      column->Value(cell_);
      CellText(*column, cell_, width);
      const int y = nY - int32_t(column->nRow * nLineHeight);
      TextPrint(cell_, print::Point(ColumnXForWidth(*column, width), y));
      lastRow = column->nRow;
    }
    nY -= int32_t(nLineHeight * (lastRow + 1));
    if (!oServer->Skip(1)) break;  // a table that cannot move on ends the list
    if (nY < bottom) break;
  }
  PrintFooter(objects);
  Draw(objects);
  return oServer && !oServer->EoF();
}

void DataPrinter::PrintHeader(print::DrawingList& objects) {
  const long w = CanvasArea().Width();
  const print::Font font = GetFont();
  const int titleX = int((w - SizeText(cTitle).Width) / 2);
  const int titleY = CanvasArea().Height() - 2 * int(nLineHeight);
  objects.push_back(std::make_unique<print::TextObject>(
      print::Point(titleX, titleY), cTitle, oTitleFont ? std::optional<print::Font>(*oTitleFont) : font));
  const int h = CanvasArea().Height() - 4 * int(nLineHeight);
  uint32_t lastRow = 0;
  for (const auto& column : aColumns) {
    const int x = ColumnX(*column, column->cCaption);
    objects.push_back(std::make_unique<print::TextObject>(
        print::Point(x, h - int(column->nRow * nLineHeight)), column->cCaption, font));
    lastRow = column->nRow;
  }
  nY = h - int32_t(nLineHeight * (lastRow + 1));
  objects.push_back(std::make_unique<print::LineObject>(print::Point(0, nY), print::Point(int(w), nY)));
  nY -= int32_t(nLineHeight);
}

void DataPrinter::PrintFooter(print::DrawingList& objects) {
  FontName("Arial");
  SetFontSizePoint(11, false, false, false);
  const long w = CanvasArea().Width();
  const print::Font font = GetFont();
  const int y1 = 2 * int(nLineHeight);
  objects.push_back(std::make_unique<print::LineObject>(print::Point(0, y1), print::Point(int(w), y1)));
  const int y2 = int(nLineHeight);
  objects.push_back(std::make_unique<print::TextObject>(print::Point(0, y2), rt::DToC(rt::Today()), font));
  const std::string page = "Seite " + std::to_string(nPageNo);
  objects.push_back(
      std::make_unique<print::TextObject>(print::Point(int(w - SizeText(page).Width), y2), page, font));
}

}  // namespace reports
