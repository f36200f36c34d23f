// The data table printer on real PDFs: column layout and wrapping, records
// kept whole on a page, the footer, every page laid out as the first, column
// kinds and captions, memo cells.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "platform/db/workarea.h"
#include "platform/print/pdf_words.h"
#include "platform/runtime/international.h"
#include "platform/runtime/strings.h"
#include "reports/internal/data_printer.h"
#include "support/work_dir.h"

using reports::DataPrinter;
using reports::DataPrinterColumn;

namespace {

// Device units per inch. At 600 dpi one unit is 72 / 600 = 0.12 points, as the alignment test
// converts.
constexpr int kDpi = 600;

print::PrintingDevice PdfDevice(const std::string& path) {
  print::PrintingDevice d = print::PrintingDevice::ToFile(path);
  d.SetResolution(kDpi);
  return d;
}

// A table of `records` rows: NAME C(12) "R0001"..., CITY C(20), AMOUNT N(8,2), BORN D.
void MakeTable(const std::string& path, int records) {
  ASSERT_TRUE(db::DbCreate(
      path, {{"NAME", 'C', 12, 0}, {"CITY", 'C', 20, 0}, {"AMOUNT", 'N', 8, 2}, {"BORN", 'D', 8, 0}}));
  ASSERT_TRUE(db::DbUseArea(path, "", "", false, false));
  const std::string alias = db::Alias();
  for (int i = 1; i <= records; ++i) {
    ASSERT_TRUE(db::DbAppend());
    // Zero-padded to four digits, so i = 7 gives "R0007", which is always 5 characters for up to
    // 9999 records.
    db::FieldPutAlias(alias, "NAME", rt::Value("R" + rt::PadL(std::to_string(i), 4, '0')));
    db::FieldPutAlias(alias, "CITY", rt::Value("City " + std::to_string(i)));
    // AMOUNT is 1.5 times i, so record 3 holds 4.50.
    db::FieldPutAlias(alias, "AMOUNT", rt::Value(i * 1.5));
    // The day stays between 1 and 28, so every month yields a valid date.
    db::FieldPutAlias(alias, "BORN", rt::Value(rt::Date::FromYmd(2000, 1 + i % 12, 1 + i % 28)));
  }
  // Committed and closed, so the DBServer opens the finished file on its own.
  db::DbCommit();
  db::DbCloseArea();
}

class DataPrinterTest : public ::testing::Test {
 protected:
  void TearDown() override { db::DbCloseAll(); }
  testsupport::TempWorkDir dir;
};

// The text of column `tag` of a record, as a code block column shows it.
std::shared_ptr<DataPrinterColumn> TaggedColumn(db::DBServer& server, const std::string& tag,
                                                uint32_t length) {
  return std::make_shared<DataPrinterColumn>(
      &server, rt::Value(rt::CodeBlock([tag](const std::vector<rt::Value>& args) -> rt::Value {
        auto* column = dynamic_cast<DataPrinterColumn*>(args.at(0).AsObject().get());
        return rt::Value(rt::Trim(column->oServer->FieldGet("NAME").AsString()) + "-" + tag);
      })),
      "Column " + tag, rt::Symbol(), length);
}

}  // namespace

TEST_F(DataPrinterTest, WideColumnsWrapAndRecordsStayWholeOnTheirPage) {
  MakeTable(dir.File("PEOPLE.DBF"), 200);
  db::DBServer server(dir.File("PEOPLE.DBF"), true, true);
  ASSERT_TRUE(server.Used());
  // Columns of 3/7 of the page's width in characters: two fit across, the
  // third wraps (as three columns of 30 on a page of 70).
  uint32_t length;
  {
    // A probe printer, configured only to measure the canvas width in average characters.
    DataPrinter probe(PdfDevice(dir.File("probe.pdf")), &server);
    probe.Configure();
    // 3/7 of the width: two columns take 6/7 and fit, while a third would need 9/7 and wraps. For
    // example, a page of 70 characters gives columns of 30.
    length = uint32_t(probe.CanvasArea().Width() / probe.AvgCharWidth() * 3 / 7);
  }
  ASSERT_TRUE(server.GoTop());
  DataPrinter printer(PdfDevice(dir.File("people.pdf")), &server, "People");
  ASSERT_TRUE(printer.IsValid());
  for (const char* tag : {"A", "B", "C"}) printer.AddColumn(TaggedColumn(server, tag, length));
  ASSERT_TRUE(printer.Start());

  const auto& cols = printer.Columns();
  ASSERT_EQ(cols.size(), 3u);
  // Columns A and B share row 0, and B starts at A's pixel width. C wraps to row 1 at pixel 0.
  EXPECT_EQ(cols[0]->nRow, 0u);
  EXPECT_EQ(cols[1]->nRow, 0u);
  EXPECT_EQ(cols[2]->nRow, 1u);
  EXPECT_EQ(cols[0]->nPixPos, 0u);
  EXPECT_EQ(cols[1]->nPixPos, uint32_t(cols[0]->nWidth));
  EXPECT_EQ(cols[2]->nPixPos, 0u);
  EXPECT_EQ(cols[0]->nPos, 1u);
  EXPECT_EQ(cols[2]->nPos, 3u);

  // For people to look at.
  testpdf::RunCommand("pdftoppm -png -r 80 -f 1 -l 1 -singlefile '" + dir.File("people.pdf") + "' '" +
                      testsupport::ArtifactDir() + "data-table-wrapped-page1'");
  auto pages = testpdf::Words(dir.File("people.pdf"));
  ASSERT_GE(pages.size(), 2u);
  // The printer's page counter matches the PDF's page count.
  EXPECT_EQ(printer.nPageNo, long(pages.size()));
  const std::string today = rt::DToC(rt::Today());
  std::map<std::string, int> pageOfA, pageOfC;
  std::vector<double> pitch(pages.size(), 0), height(pages.size(), 0), xOfB(pages.size(), 0);
  for (size_t p = 0; p < pages.size(); ++p) {
    std::vector<double> rowsA;
    // Every page must carry "Seite n", today's date, the title and a caption word.
    bool seite = false, date = false, title = false, caption = false;
    for (size_t i = 0; i < pages[p].size(); ++i) {
      const auto& word = pages[p][i];
      if (word.text == "Seite" && i + 1 < pages[p].size() && pages[p][i + 1].text == std::to_string(p + 1))
        seite = true;
      if (word.text == today) date = true;
      if (word.text == "People") title = true;
      if (word.text == "Column") caption = true;
      // Matches words like "R0012-A": 'R', four digits, '-', then the tag letter.
      if (word.text.size() == 7 && word.text[0] == 'R' && word.text[5] == '-') {
        const std::string record = word.text.substr(0, 5);
        if (word.text[6] == 'A')
          pageOfA[record] = int(p) + 1, rowsA.push_back(word.yMax), height[p] = word.yMax - word.yMin;
        if (word.text[6] == 'B') xOfB[p] = word.xMin;
        if (word.text[6] == 'C') pageOfC[record] = int(p) + 1;
      }
    }
    EXPECT_TRUE(seite && date && title && caption) << "page " << p + 1;
    // The mean distance between A rows. For example, baselines at 100, 130 and 160 give (160 −
    // 100) / 2 = 30.
    if (rowsA.size() >= 2) pitch[p] = (rowsA.back() - rowsA.front()) / double(rowsA.size() - 1);
  }
  // Every record once, both of its rows on the same page.
  ASSERT_EQ(pageOfA.size(), 200u);
  ASSERT_EQ(pageOfC.size(), 200u);
  // C is the record's wrapped second row, so the same page means the record was not split.
  for (const auto& [record, page] : pageOfA) EXPECT_EQ(pageOfC[record], page) << record;
  // Every page is laid out and drawn as the first: the same line pitch, the
  // same text size, the columns where the first page has them.
  for (size_t p = 1; p < pages.size(); ++p) {
    if (pitch[p] == 0) continue;  // a last page with one record
    // Pitch and text height within 1% of page 1's, and column B within half a point.
    EXPECT_NEAR(pitch[p], pitch[0], 0.01 * pitch[0]) << "page " << p + 1;
    EXPECT_NEAR(height[p], height[0], 0.01 * height[0]) << "page " << p + 1;
    EXPECT_NEAR(xOfB[p], xOfB[0], 0.5) << "page " << p + 1;
  }
}

// A field's value that is wider than its column (digits and capitals are
// wider than the average character the column is measured in) is shown
// whole: a number that lost its last digits would read as another number.
TEST_F(DataPrinterTest, ValuesWiderThanTheirColumnsAreShownWhole) {
  const std::string path = dir.File("WIDE.DBF");
  ASSERT_TRUE(db::DbCreate(path, {{"CUSTNO", 'C', 8, 0}, {"AMOUNT", 'N', 9, 2}, {"CODE", 'C', 6, 0}}));
  ASSERT_TRUE(db::DbUseArea(path, "", "", false, false));
  const std::string alias = db::Alias();
  ASSERT_TRUE(db::DbAppend());
  // Full-width values of wide glyphs: eight digits, nine characters of number, and capitals W and
  // M.
  db::FieldPutAlias(alias, "CUSTNO", rt::Value("00000009"));
  db::FieldPutAlias(alias, "AMOUNT", rt::Value(123456.78));
  db::FieldPutAlias(alias, "CODE", rt::Value("WMWMWM"));
  db::DbCommit();
  db::DbCloseArea();
  db::DBServer server(path, true, true);
  ASSERT_TRUE(server.Used());
  DataPrinter printer(PdfDevice(dir.File("wide.pdf")), &server, "Wide");
  ASSERT_TRUE(printer.Start());
  const auto pages = testpdf::Words(dir.File("wide.pdf"));
  ASSERT_EQ(pages.size(), 1u);
  std::string shown;
  // All words are joined with blanks, so a value split into several words is still found.
  for (const auto& word : pages[0]) shown += word.text + " ";
  for (const char* value : {"00000009", "123456.78", "WMWMWM"})
    EXPECT_NE(shown.find(value), std::string::npos) << value << "\n" << shown;
}

// Memo cells: line breaks show as blanks, and a long text is cut where its
// column ends (here the page, as the memo column is wider than the page).
TEST_F(DataPrinterTest, MemoCellsShowLineBreaksAsBlanksAndStayInTheirColumn) {
  const std::string path = dir.File("NOTES.DBF");
  ASSERT_TRUE(db::DbCreate(path, {{"NOTE", 'M', 10, 0}, {"NAME", 'C', 10, 0}}));
  ASSERT_TRUE(db::DbUseArea(path, "", "", false, false));
  const std::string alias = db::Alias();
  std::string longText;
  // 400 words, "word1 " to "word400 ", far wider than the page.
  for (int i = 1; i <= 400; ++i) longText += "word" + std::to_string(i) + " ";
  const std::pair<std::string, std::string> rows[] = {{longText, "LONGMEMO"},
                                                      {"first line\r\nsecond line\rthird\nfourth", "BREAKS"}};
  for (const auto& [note, name] : rows) {
    ASSERT_TRUE(db::DbAppend());
    db::FieldPutAlias(alias, "NOTE", rt::Value(note));
    db::FieldPutAlias(alias, "NAME", rt::Value(name));
  }
  db::DbCommit();
  db::DbCloseArea();
  db::DBServer server(path, true, true);
  ASSERT_TRUE(server.Used());
  DataPrinter printer(PdfDevice(dir.File("notes.pdf")), &server, "Notes");
  ASSERT_TRUE(printer.Start());
  const std::string text = testpdf::LayoutText(dir.File("notes.pdf"), 1);
  EXPECT_NE(text.find("first line second line third fourth"), std::string::npos) << text;
  EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << text;  // no replacement characters
  EXPECT_NE(text.find("word1 word2"), std::string::npos) << text;
  // The end of the long memo is cut off.
  EXPECT_EQ(text.find("word400"), std::string::npos) << text;
  // Nothing runs past the right edge of the A4 page.
  auto pages = testpdf::Words(dir.File("notes.pdf"));
  ASSERT_EQ(pages.size(), 1u);
  // 595.3 points is just above the A4 width of 595.28 points.
  for (const auto& word : pages[0]) EXPECT_LE(word.xMax, 595.3) << word.text;
}

TEST_F(DataPrinterTest, DefaultColumnsTakeCapitalisedFieldNames) {
  MakeTable(dir.File("PEOPLE.DBF"), 3);
  db::DBServer server(dir.File("PEOPLE.DBF"), true, true);
  DataPrinter printer(PdfDevice(dir.File("p.pdf")), &server);
  // The title defaults to the table's file name without its extension.
  EXPECT_EQ(printer.cTitle, "PEOPLE");
  ASSERT_TRUE(printer.Start());
  const auto& cols = printer.Columns();
  // One column per field, in field order, with the captions capitalised.
  ASSERT_EQ(cols.size(), 4u);
  EXPECT_EQ(cols[0]->cCaption, "Name");
  EXPECT_EQ(cols[2]->cCaption, "Amount");
  EXPECT_EQ(cols[0]->symType, reports::kFieldKind);
  EXPECT_EQ(cols[0]->nLen, 12u);  // the field's formatted width
  EXPECT_EQ(cols[2]->nLen, 8u);
  const std::string text = testpdf::LayoutText(dir.File("p.pdf"), 1);
  EXPECT_NE(text.find("R0002"), std::string::npos);
  // Record 3's AMOUNT, 1.5 × 3, formatted as 4.50.
  EXPECT_NE(text.find("4.50"), std::string::npos);
  EXPECT_NE(text.find("Seite 1"), std::string::npos);
}

TEST_F(DataPrinterTest, ALabelledFieldTakesItsLabelAsCaption) {
  MakeTable(dir.File("PEOPLE.DBF"), 2);
  db::DBServer server(dir.File("PEOPLE.DBF"), true, true);
  // Field 3 is AMOUNT; it is labelled "Total due".
  ASSERT_TRUE(server.SetHyperLabel(3, {"AMOUNT", "Total due", ""}));
  DataPrinter printer(PdfDevice(dir.File("p.pdf")), &server);
  // A caption given still wins over the label.
  printer.AddColumn(std::make_shared<DataPrinterColumn>(&server, rt::Value("AMOUNT"), std::string("Sum")));
  // The column is given by field number, and so takes the label as its caption.
  printer.AddColumn(rt::Value(int32_t(3)));
  // A lower-case name still finds the field and gives the caption "Name".
  printer.AddColumn(rt::Value("name"));
  ASSERT_TRUE(printer.Start());
  const auto& cols = printer.Columns();
  ASSERT_EQ(cols.size(), 3u);
  EXPECT_EQ(cols[0]->cCaption, "Sum");
  EXPECT_EQ(cols[1]->cCaption, "Total due");
  EXPECT_EQ(cols[1]->nLen, 9u);  // the label is wider than the field's 8 characters
  EXPECT_EQ(cols[2]->cCaption, "Name");
  const std::string text = testpdf::LayoutText(dir.File("p.pdf"), 1);
  EXPECT_NE(text.find("Total due"), std::string::npos);
}

TEST_F(DataPrinterTest, ColumnKindsCaptionsAndValuesThatAreNoText) {
  MakeTable(dir.File("PEOPLE.DBF"), 2);
  db::DBServer server(dir.File("PEOPLE.DBF"), true, true);
  ASSERT_TRUE(server.GoTop());
  struct Case {
    const char* name;
    // Held by value, so each column's caption, kind and length are fixed when the case is built.
    DataPrinterColumn column;
    std::string caption;
    rt::Symbol kind;
    std::string value;
    uint32_t length;
  };
  // The block ignores its arguments and always returns `v`.
  auto block = [](rt::Value v) {
    return rt::Value(rt::CodeBlock([v](const std::vector<rt::Value>&) { return v; }));
  };
  Case cases[] = {
      {"field by name", DataPrinterColumn(&server, rt::Value("city")), "City", reports::kFieldKind, "City 1",
       20},
      {"field by symbol", DataPrinterColumn(&server, rt::Value(rt::Symbol("amount"))), "Amount",
       reports::kFieldKind, "    1.50", 8},
      {"field by number", DataPrinterColumn(&server, rt::Value(int32_t(1))), "Name", reports::kFieldKind,
       "R0001", 12},
      {"caption given", DataPrinterColumn(&server, rt::Value("CITY"), std::string("Town")), "Town",
       reports::kFieldKind, "City 1", 20},
      {"unknown field", DataPrinterColumn(&server, rt::Value("NOSUCH")), "", rt::Symbol(), "??", 2},
      {"server variable in lower case",
       DataPrinterColumn(&server, rt::Value("recno"), std::nullopt, reports::kServerVarKind), "",
       reports::kServerVarKind, "         1", 10},
      {"block giving a number", DataPrinterColumn(&server, block(rt::Value(42.0))), "",
       reports::kCodeBlockKind, "        42", 10},
      {"block giving a fraction", DataPrinterColumn(&server, block(rt::Value(2.5))), "",
       reports::kCodeBlockKind, "         2.50", 13},
      {"block giving a date", DataPrinterColumn(&server, block(rt::Value(rt::Date::FromYmd(2024, 3, 9)))), "",
       reports::kCodeBlockKind, rt::DToC(rt::Date::FromYmd(2024, 3, 9)),
       uint32_t(rt::DToC(rt::Date::FromYmd(2024, 3, 9)).size())},
      {"block giving a logical", DataPrinterColumn(&server, block(rt::Value(true))), "",
       reports::kCodeBlockKind, "T", 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.column.cCaption, c.caption);
    EXPECT_EQ(c.column.symType, c.kind);
    // Both sides are right-trimmed, so only the leading padding is compared.
    EXPECT_EQ(rt::RTrim(c.column.Value()), rt::RTrim(c.value));
    EXPECT_EQ(c.column.nLen, c.length);
    // Every kind defaults to left alignment.
    EXPECT_EQ(c.column.symAlign, reports::kAlignLeft);
  }
  // The server variable's symbol is stored upper-cased.
  EXPECT_EQ(cases[5].column.uValue.AsSymbol()->name, "RECNO");
}

TEST_F(DataPrinterTest, AlignmentsPlaceTextsInTheirColumns) {
  MakeTable(dir.File("PEOPLE.DBF"), 1);
  db::DBServer server(dir.File("PEOPLE.DBF"), true, true);
  DataPrinter printer(PdfDevice(dir.File("a.pdf")), &server, "Aligned");
  // The name without the blanks a field's text is padded with.
  rt::Value name(rt::CodeBlock([&server](const std::vector<rt::Value>&) {
    return rt::Value(rt::Trim(server.FieldGet("NAME").AsString()));
  }));
  printer.AddColumn(
      std::make_shared<DataPrinterColumn>(&server, name, std::string("Left"), rt::Symbol(), 30));
  printer.AddColumn(std::make_shared<DataPrinterColumn>(&server, name, std::string("Right"), rt::Symbol(), 30,
                                                        reports::kAlignRight));
  printer.AddColumn(std::make_shared<DataPrinterColumn>(&server, name, std::string("Centre"), rt::Symbol(),
                                                        30, reports::kAlignCenter));
  ASSERT_TRUE(printer.Start());
  auto pages = testpdf::Words(dir.File("a.pdf"));
  ASSERT_EQ(pages.size(), 1u);
  std::vector<testpdf::Word> values;
  for (const auto& w : pages[0])
    if (w.text == "R0001") values.push_back(w);
  ASSERT_EQ(values.size(), 3u);
  // Converts device units to points: 72 / 600 = 0.12.
  const double pt = 72.0 / kDpi;
  const auto& cols = printer.Columns();
  // Offsets are measured from the left column's text, which starts at the canvas edge.
  const double left = values[0].xMin;  // column 1 starts at the canvas's left edge
  EXPECT_NEAR(values[1].xMax - left, (cols[1]->nPixPos + cols[1]->nWidth) * pt,
              1.0);  // ends at the right edge
  // Centred means the word's midpoint lies at the column's start plus half its width, within 1
  // point.
  EXPECT_NEAR((values[2].xMin + values[2].xMax) / 2 - left, (cols[2]->nPixPos + cols[2]->nWidth / 2.0) * pt,
              1.0);  // centred
}

TEST_F(DataPrinterTest, AnEmptyTablePrintsOnePageWithTitleCaptionsAndFooter) {
  // Zero records.
  MakeTable(dir.File("EMPTY.DBF"), 0);
  db::DBServer server(dir.File("EMPTY.DBF"), true, true);
  DataPrinter printer(PdfDevice(dir.File("e.pdf")), &server, "Nothing here");
  ASSERT_TRUE(printer.IsValid());
  ASSERT_TRUE(printer.Start());
  EXPECT_EQ(testpdf::PageCount(dir.File("e.pdf")), 1);
  const std::string text = testpdf::LayoutText(dir.File("e.pdf"), 1);
  // Even with no records, the one page carries the title, all four field captions and the footer.
  for (const char* expected : {"Nothing here", "Name", "City", "Amount", "Born", "Seite 1"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

TEST(EnhancedFont, TellsTheFaceAndSizeTheSystemGaveIt) {
  // A font asked for by point size reports a negative height and a width of 0.
  reports::EnhancedFont arial(print::FONTANY, 32.0, "Arial", true);
  EXPECT_EQ(arial.SystemFaceName(), "Liberation Sans");
  EXPECT_TRUE(arial.Bold());
  EXPECT_LT(arial.Height(), 0);  // a character height, as point sizes give
  EXPECT_EQ(arial.Width(), 0);
  // A font asked for by cell dimension keeps its width of 60 and height of 100 as given.
  reports::EnhancedFont cell(print::FONTMODERN, print::Dimension(60, 100), "Courier New");
  EXPECT_EQ(cell.SystemFaceName(), "Liberation Mono");
  EXPECT_EQ(cell.Height(), 100);
  EXPECT_EQ(cell.Width(), 60);
}
