// The data window of the class library on the form table: controls bound to
// fields by name, pending edits, following the server; the list box and the
// upper-case edit.
#include "platform/gui/data_window.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "form_fixture.h"
#include "platform/gui/internal/upper_case_edit.h"
#include "platform/gui/list_box.h"
#include "platform/gui/multi_line_edit.h"

namespace {

using formtest::FormFixture;

// The constructor's second argument true makes the list sort its entries by text. Each value still
// travels with its own text: "Apple" was given 2.0 and sits at item 1, so item 1 gives 2.0.
TEST(ListBox, SortedEntriesKeepTheirValues) {
  gui::ListBox sorted(nullptr, true);
  sorted.FillUsing({{"pear", rt::Value(1.0)}, {"Apple", rt::Value(2.0)}, {"banana", rt::Value(3.0)}});
  ASSERT_EQ(3, sorted.ItemCount());
  EXPECT_EQ("Apple", sorted.GetItem(1));
  EXPECT_EQ("banana", sorted.GetItem(2));
  EXPECT_EQ("pear", sorted.GetItem(3));
  EXPECT_EQ(2.0, sorted.GetItemValue(1).AsNumber());
  EXPECT_EQ(1.0, sorted.GetItemValue(3).AsNumber());
  // Item numbers start at 1, so 0 means no entry is selected, and the list's Value is then nil.
  EXPECT_EQ(0, sorted.CurrentItemNo());
  EXPECT_TRUE(sorted.Value().IsNil());
  // Item 2 is now "banana", which was filled with 3.0; Value follows the current item, not the
  // fill order.
  sorted.SetCurrentItemNo(2);
  EXPECT_EQ(2, sorted.CurrentItemNo());
  EXPECT_EQ(3.0, sorted.Value().AsNumber());
  // Filling again clears the selection.
  sorted.FillUsing({{"x", rt::Value(9.0)}});
  EXPECT_EQ(0, sorted.CurrentItemNo());
  // After the refill there is one entry, so item 2 no longer exists and gives nil.
  EXPECT_TRUE(sorted.GetItemValue(2).IsNil());

  // Without the flag, entries stay in the order they were filled, so "pear" stays first.
  gui::ListBox plain;
  plain.FillUsing({{"pear", rt::Value(1.0)}, {"Apple", rt::Value(2.0)}});
  EXPECT_EQ("pear", plain.GetItem(1));
}

// Accented letters are raised too, both when typed key by key and when inserted in one piece.
TEST(UpperCaseEdit, TypedAndPastedLettersBecomeUpperCase) {
  gui::UpperCaseEdit e;
  formtest::Type(&e, "árvíz 12b");
  EXPECT_EQ("ÁRVÍZ 12B", e.text().toStdString());
  e.clear();
  e.insert("ütő");  // as a paste arrives
  EXPECT_EQ("ÜTŐ", e.text().toStdString());
}

// Row and column count from 1. "first\n" is 6 characters, so position 6 is row 2, column 1, and
// position 12 falls just after "second", in column 7. Position 18 is past the final newline, on an
// empty third row.
TEST(MultiLineEdit, RowAndColumnOfTheCaret) {
  gui::MultiLineEdit m;
  m.setPlainText("first\nsecond line\n");
  QTextCursor c = m.textCursor();
  struct Case {
    int position, row, column;
  } cases[] = {{0, 1, 1}, {5, 1, 6}, {6, 2, 1}, {12, 2, 7}, {18, 3, 1}};
  for (const auto& k : cases) {
    c.setPosition(k.position);
    m.setTextCursor(c);
    EXPECT_EQ(k.row, m.RowPos()) << k.position;
    EXPECT_EQ(k.column, m.ColPos()) << k.position;
  }
}

class DataWindowTest : public FormFixture {};

// Moving the server with Seek changes what the bound controls show; the test reads no field from
// the window itself.
TEST_F(DataWindowTest, ShowsTheRecordAndFollowsTheServer) {
  AddForms({"PRICES"});
  forms::Form server;
  gui::DataWindow w(nullptr, "FormEdit", &server);
  EXPECT_EQ(&server, w.Server());
  EXPECT_EQ(nullptr, w.Owner());
  EXPECT_TRUE(w.IsBound("FORMNAME"));
  EXPECT_TRUE(w.IsBound("POSITION"));
  // Only controls named after fields are bound; the ruler label has no field.
  EXPECT_FALSE(w.IsBound("SC_LINEAL1"));
  ASSERT_TRUE(server.Seek(rt::Value("ARTLISTE")));
  EXPECT_EQ("ARTLISTE", w.GetControl("FORMNAME")->Text());
  EXPECT_EQ("62", w.GetControl("LINES")->Text());
  ASSERT_TRUE(server.Seek(rt::Value("PRICES")));
  EXPECT_EQ("PRICES", w.GetControl("FORMNAME")->Text());
  EXPECT_EQ("@PRICES@", w.GetControl("POSITION")->Text());
  // With notifications stopped the window stays where it was.
  server.SuspendNotification();
  server.GoTop();
  EXPECT_EQ("PRICES", w.GetControl("FORMNAME")->Text());
  server.ResetNotification();
}

// Typing "5" after the shown "62" makes the pending text "625", while the record still holds 62.
TEST_F(DataWindowTest, EditsStayPendingUntilOk) {
  forms::Form server;
  gui::DataWindow w(nullptr, "FormEdit", &server);
  auto* lines = static_cast<QLineEdit*>(w.GetControl("LINES")->Widget());
  QTest::keyClicks(lines, "5");
  EXPECT_TRUE(w.HasPendingChanges());
  EXPECT_EQ("625", w.PendingChanges().at("LINES"));
  EXPECT_EQ(62.0, server.FieldGet("LINES").AsNumber());  // not in the record yet
  // A value the field cannot take is refused and nothing is written.
  auto* name = static_cast<QLineEdit*>(w.GetControl("FORMNAME")->Widget());
  // FORMNAME gets a valid edit ("ARTLISTEX") so that the failing OK can show that no edit is
  // written, not even the valid one.
  QTest::keyClicks(name, "X");
  // setText alone does not emit textEdited, so the signal is sent by hand for the window to record
  // the change.
  lines->setText("many");
  emit lines->textEdited("many");
  EXPECT_FALSE(w.OK());
  ASSERT_EQ(1u, boxes->shown().size());
  EXPECT_EQ("LINES: \"many\" is not a number.", boxes->shown()[0].text);
  EXPECT_EQ("ARTLISTE", rt::RTrim(server.FieldGet("FORMNAME").AsString()));
  lines->setText("64");
  emit lines->textEdited("64");
  // With every pending value now valid, OK writes both edits to the record and clears the pending
  // set.
  EXPECT_TRUE(w.OK());
  EXPECT_FALSE(w.HasPendingChanges());
  EXPECT_EQ(64.0, server.FieldGet("LINES").AsNumber());
  EXPECT_EQ("ARTLISTEX", rt::RTrim(server.FieldGet("FORMNAME").AsString()));
  // The name edit takes no more than the field holds.
  EXPECT_EQ(10, name->maxLength());
}

// Keys typed into a read-only control leave nothing pending. OK then succeeds with nothing to
// write, and the table keeps its one live ARTLISTE record.
TEST_F(DataWindowTest, ReadOnlyWindowTakesNoEdits) {
  forms::Form server;
  gui::DataWindow w(nullptr, "FormEdit", &server);
  w.SetReadOnly(true);
  auto* header = static_cast<QPlainTextEdit*>(w.GetControl("PHEADER")->Widget());
  EXPECT_TRUE(header->isReadOnly());
  QTest::keyClicks(header, "typed");
  EXPECT_FALSE(w.HasPendingChanges());
  EXPECT_TRUE(w.OK());
  EXPECT_EQ(formtest::LiveForms(dir.File("FORM.DBF"), "ARTLISTE").size(), 1u);
}

}  // namespace
