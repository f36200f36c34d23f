// Prints the records of a table as a list: a title, a row of column captions
// with a rule under it, one block of text per record (columns that do not
// fit across the page wrap onto further rows of the record), and a footer
// with a rule, the date and "Seite <n>". Each page is collected as drawing
// objects and drawn in one call. A record is never split over two pages.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/dbserver.h"
#include "platform/print/draw_objects.h"
#include "platform/print/font.h"
#include "platform/runtime/value.h"
#include "reports/internal/enhanced_printer.h"

namespace reports {

// A font that also tells what the system made of it: the face it really
// uses and the height and width of its logical font record.
class EnhancedFont : public print::Font {
 public:
  EnhancedFont(int family, double points, const std::string& face, bool bold = false, bool italic = false,
               bool underline = false);
  EnhancedFont(int family, print::Dimension cell, const std::string& face, bool bold = false,
               bool italic = false, bool underline = false);
  const std::string& SystemFaceName() const { return cFaceName; }
  long Height() const { return nHeight; }
  long Width() const { return nWidth; }

 private:
  void ReadLogFont();
  std::string cFaceName;
  long nWidth = 0;
  long nHeight = 0;
};

// Kinds of column values and alignments.
inline const rt::Symbol kFieldKind{"FIELD"}, kServerVarKind{"SERVERVAR"}, kCodeBlockKind{"CODEBLOCK"};
inline const rt::Symbol kAlignLeft{"LEFT"}, kAlignRight{"RIGHT"}, kAlignCenter{"CENTER"};

class DataPrinterColumn : public rt::Object {
 public:
  // value: a field name (string or symbol) or number, a server variable name,
  // or a code block called with the column. A kind left empty follows from
  // the value; a caption left out comes from the field's label or its name.
  DataPrinterColumn(db::DBServer* server, rt::Value value, std::optional<std::string> caption = std::nullopt,
                    rt::Symbol kind = {}, std::optional<uint32_t> length = std::nullopt,
                    rt::Symbol align = {});
  std::string ClassName() const override { return "DATAPRINTERCOLUMN"; }

  // The column's text for the server's current record ("??" for a column
  // of no kind); a value that is not text is formatted as a field would be.
  std::string Value() const;
  // The same into `out`, whose room is used again.
  void Value(std::string& out) const;

  std::string cCaption;
  rt::Value uValue;
  uint32_t nLen = 0;
  uint32_t nFieldPos = 0;
  uint32_t nPixPos = 0;
  uint32_t nPos = 0;
  long nWidth = 0;
  rt::Symbol symType;
  db::DBServer* oServer = nullptr;
  uint32_t nRow = 0;
  rt::Symbol symAlign{"LEFT"};
};

class DataPrinter : public EnhancedPrinter {
 public:
  // landscape: the device (the default printer when none is given) turns
  // landscape. No title: the table's name. A server that cannot go to its
  // first record leaves the printer not valid (LastPrintError tells why).
  DataPrinter(std::optional<print::PrintingDevice> device, db::DBServer* server,
              std::optional<std::string> title = std::nullopt, bool landscape = false);

  size_t AddColumn(std::shared_ptr<DataPrinterColumn> column);
  // A field name (string or symbol) or number; other values are ignored.
  size_t AddColumn(const rt::Value& field);
  void Configure();
  bool PrinterExpose(int pageNumber) override;
  void PrintHeader(print::DrawingList& objects);
  void PrintFooter(print::DrawingList& objects);

  const std::vector<std::shared_ptr<DataPrinterColumn>>& Columns() const { return aColumns; }
  bool Configured() const { return lConfigured; }

  db::DBServer* oServer = nullptr;
  std::string cTitle;
  bool lLandscape = false;
  long nPageNo = 0;

 protected:
  // x of a text in a column, by the column's alignment.
  int ColumnX(const DataPrinterColumn& column, const std::string& text) const;
  int ColumnXForWidth(const DataPrinterColumn& column, long width) const;
  // A record's text for its column: line breaks as blanks, cut where the
  // page ends, and a memo's where its column ends; `width` is its width.
  // The text is made so in place.
  void CellText(const DataPrinterColumn& column, std::string& text, long& width) const;
  void UseBodyFont();

  std::vector<std::shared_ptr<DataPrinterColumn>> aColumns;
  std::string cell_;  // the cell being printed, its room kept from cell to cell
  std::unique_ptr<EnhancedFont> oBodyFont;
  std::unique_ptr<EnhancedFont> oTitleFont;
  std::vector<bool> memoColumns_;  // by position: the column shows a memo field
  bool lConfigured = false;
};

// A value formatted as a field of a table would be (what a column of a
// server variable or a code block shows).
std::string FormatColumnValue(const rt::Value& value);

}  // namespace reports
