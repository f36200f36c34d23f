// The form browser and editor offscreen: the list, Modify and New form, the
// caret caption, OK and Cancel read back with python3-dbfread.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

#include <filesystem>

#include "form_fixture.h"
#include "forms/form_browser.h"
#include "forms/internal/form_edit.h"

namespace forms {
namespace {

using formtest::LiveForms;

class FormEditorTest : public formtest::FormFixture {
 protected:
  // Selects the list entry whose text (without trailing blanks) is name.
  static void Select(FormBrowser& b, const std::string& name) {
    // List entries count from 1 up to ItemCount.
    for (int i = 1; i <= b.FormList()->ItemCount(); ++i)
      if (rt::RTrim(b.FormList()->GetItem(i)) == name) {
        b.FormList()->SetCurrentItemNo(i);
        return;
      }
    // FAIL() returns only from this helper, so the calling test goes on with whatever entry was
    // current before.
    FAIL() << "no entry " << name;
  }
  // Shows the browser and modifies the named form: its editor, or null.
  static FormEdit* ModifyForm(FormBrowser& b, const std::string& name) {
    // The browser is shown first so that tests can check it is hidden while the editor is open and
    // visible again afterwards.
    b.Show(1);
    Select(b, name);
    b.ModifyRecord();
    // Editor() is null when ModifyRecord opened nothing, for instance when no entry was selected.
    return b.Editor();
  }
  // Meant for the template controls (PHEADER, POSITION), whose widgets are plain-text edits.
  static QPlainTextEdit* Edit(FormEdit* e, const char* name) {
    return static_cast<QPlainTextEdit*>(e->GetControl(name)->Widget());
  }
  // The table is read back with dbfread through LiveForms and ReadWithDbfread, independently of
  // the server.
  std::string Table() { return dir.File("FORM.DBF"); }
};

// The seed ARTLISTE is record 1, and the added forms follow in the order given: PRICES is 2 and
// INVOICE is 3. The list is in name order and each entry's value is its record number, so item 3
// (PRICES) gives 2.0.
TEST_F(FormEditorTest, BrowserListsTheFormsByNameWithTheirRecordNumbers) {
  AddForms({"PRICES", "INVOICE"});
  FormBrowser b(nullptr);
  EXPECT_EQ("Forms", b.Caption());
  ASSERT_EQ(3u, b.aFormList.size());
  // The server's order is the name order of the index; names as stored, 10 characters.
  EXPECT_EQ((std::pair<std::string, uint32_t>{"ARTLISTE  ", 1}), b.aFormList[0]);
  EXPECT_EQ((std::pair<std::string, uint32_t>{"INVOICE   ", 3}), b.aFormList[1]);
  EXPECT_EQ((std::pair<std::string, uint32_t>{"PRICES    ", 2}), b.aFormList[2]);
  ASSERT_EQ(3, b.FormList()->ItemCount());
  EXPECT_EQ(0, b.FormList()->CurrentItemNo());
  EXPECT_EQ(2.0, b.FormList()->GetItemValue(3).AsNumber());
  // The record pointer stays where it was.
  b.Server()->GoTo(2);
  b.RefreshListBox();
  EXPECT_EQ(2u, b.Server()->RecNo());
}

// With item 0 current, ModifyRecord opens no editor and shows no message, and the browser stays
// visible.
TEST_F(FormEditorTest, ModifyWithNothingSelectedDoesNothing) {
  FormBrowser b(nullptr);
  b.Show(1);
  b.ModifyRecord();
  EXPECT_EQ(nullptr, b.Editor());
  EXPECT_TRUE(b.isVisible());
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(FormEditorTest, CaptionShowsTheCaretAfterEveryKeyRelease) {
  FormBrowser b(nullptr);
  FormEdit* e = ModifyForm(b, "ARTLISTE");
  ASSERT_NE(nullptr, e);
  EXPECT_FALSE(b.isVisible());
  EXPECT_EQ("Form modification", e->Caption());
  EXPECT_EQ("ARTLISTE", e->GetControl("FORMNAME")->Text());

  // The caret at the very start of a template.
  QPlainTextEdit* header = Edit(e, "PHEADER");
  // Ctrl+Home puts the caret at the very start of the template.
  QTest::keyClick(header, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ("actual row 1, column 1", e->Caption());
  QTest::keyClick(header, Qt::Key_Down);
  QTest::keyClick(header, Qt::Key_End);
  // A block's length counts its characters plus one for the line separator. So the caret after the
  // last character stands in that column: for a line "abc" the length is 4, and End gives column
  // 4.
  EXPECT_EQ("actual row 2, column " + std::to_string(header->textCursor().block().length()), e->Caption());

  // 30 characters typed on a line: the caret after them is in column 31.
  QPlainTextEdit* position = Edit(e, "POSITION");
  position->clear();
  // The caret stands at position 30 after the typed text, and columns count from 1, so the caption
  // reads column 31.
  QTest::keyClicks(position, "123456789012345678901234567890");
  EXPECT_EQ("actual row 1, column 31", e->Caption());

  // A mouse click moves the caret without a caption; the next key release shows it.
  QTest::mouseClick(position->viewport(), Qt::LeftButton, {},
                    position->cursorRect(QTextCursor(position->document())).center());
  EXPECT_EQ("actual row 1, column 31", e->Caption());
  // Shift moves nothing, but its key release is enough to refresh the caption to column 1.
  QTest::keyClick(position, Qt::Key_Shift);
  EXPECT_EQ("actual row 1, column 1", e->Caption());
  // Cancel closes the editor without writing anything to the table.
  e->CancelButton();
}

// In the ruler text the digit 3 is the 30th character (index 29), just as position 29 is the left
// edge of the 30th template character. Both x values are mapped into the editor's coordinates and
// must agree within one pixel. This only holds while the template and the ruler use fonts with
// equal advances.
TEST_F(FormEditorTest, TheThirtiethColumnStandsUnderTheRulersDigitThree) {
  FormBrowser b(nullptr);
  FormEdit* e = ModifyForm(b, "ARTLISTE");
  ASSERT_NE(nullptr, e);
  QPlainTextEdit* position = Edit(e, "POSITION");
  EXPECT_EQ("Liberation Mono", QFontInfo(position->font()).family());
  EXPECT_EQ(8, position->font().pointSize());
  auto* ruler = static_cast<QLabel*>(e->GetControl("SC_LINEAL2")->Widget());
  EXPECT_EQ(std::string("         1         2         3         4         5         6    "),
            ruler->text().toStdString());
  position->setPlainText(QString(40, 'x'));
  QTextCursor c(position->document());
  c.setPosition(29);  // before the 30th character
  int charLeft = position->viewport()->mapTo(e, position->cursorRect(c).topLeft()).x();
  QFontMetricsF fm(ruler->font());
  int digitLeft = ruler->mapTo(e, QPoint(ruler->contentsRect().left(), 0)).x() +
                  int(fm.horizontalAdvance(QString(29, ' ')));
  EXPECT_NEAR(charLeft, digitLeft, 1);

  // Saving an image fails when its directory is missing, so the directory is made first.
  std::filesystem::create_directories(testsupport::ArtifactDir());
  EXPECT_TRUE(e->grab().save(QString::fromStdString(testsupport::ArtifactDir() + "form_edit.png")));
  e->CancelButton();
  // After Cancel the browser is shown again, so it can be grabbed as it stands.
  EXPECT_TRUE(b.grab().save(QString::fromStdString(testsupport::ArtifactDir() + "form_browser.png")));
}

TEST_F(FormEditorTest, NewFormTakesItsNameInUpperCaseAndOkKeepsIt) {
  FormBrowser b(nullptr);
  b.Show(1);
  // AddRecord appends a blank record. With only the seed form present it becomes record 2, with an
  // empty name.
  b.AddRecord();
  FormEdit* e = b.Editor();
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(2u, b.Server()->RecNo());
  EXPECT_EQ("", e->GetControl("FORMNAME")->Text());
  auto* name = static_cast<QLineEdit*>(e->GetControl("FORMNAME")->Widget());
  // The name control upper-cases while typing, accented letters included.
  formtest::Type(name, "prices ő");
  EXPECT_EQ("PRICES Ő", name->text().toStdString());
  auto* lines = static_cast<QLineEdit*>(e->GetControl("LINES")->Widget());
  QTest::keyClicks(lines, "40");
  QPlainTextEdit* position = Edit(e, "POSITION");
  QTest::keyClicks(position, "@ARTNO@");
  // Return splits the template into two lines. The read-back shows the stored line break as the
  // escaped text \r\n.
  QTest::keyClick(position, Qt::Key_Return);
  QTest::keyClicks(position, "@PRICE@");
  e->OkButton();
  EXPECT_EQ(nullptr, b.Editor());
  EXPECT_TRUE(BoxTexts().empty());
  // The browser is back with the new form in its list.
  EXPECT_TRUE(b.isVisible());
  ASSERT_EQ(2u, b.aFormList.size());
  // The new form sorts after ARTLISTE. Its 8-character name is stored padded with 2 blanks to the
  // 10-character field.
  EXPECT_EQ("PRICES Ő  ", b.aFormList[1].first);

  auto kept = LiveForms(Table(), "PRICES Ő");
  ASSERT_EQ(1u, kept.size());
  EXPECT_EQ("40.000000", kept[0].fields["LINES"]);
  EXPECT_EQ("@ARTNO@\\r\\n@PRICE@", kept[0].fields["POSITION"]);
}

// Three ways of leaving the editor are tried in turn on the same form: Cancel, OK and closing the
// window.
TEST_F(FormEditorTest, CancelDropsTheEditsAndOkKeepsThem) {
  FormBrowser b(nullptr);
  b.Show(1);
  // The template as it stands in the table before any edit, compared after each way of leaving.
  std::string before = LiveForms(Table(), "ARTLISTE").at(0).fields["POSITION"];

  Select(b, "ARTLISTE");
  b.ModifyRecord();
  QTest::keyClicks(Edit(b.Editor(), "POSITION"), "dropped ");
  b.Editor()->CancelButton();
  EXPECT_TRUE(b.isVisible());
  EXPECT_EQ(before, LiveForms(Table(), "ARTLISTE").at(0).fields["POSITION"]);

  Select(b, "ARTLISTE");
  b.ModifyRecord();
  QPlainTextEdit* position = Edit(b.Editor(), "POSITION");
  // Ctrl+Home makes "kept " go in front of the old text, so the expected result is "kept " plus
  // before.
  QTest::keyClick(position, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClicks(position, "kept ");
  b.Editor()->OkButton();
  EXPECT_EQ("kept " + before, LiveForms(Table(), "ARTLISTE").at(0).fields["POSITION"]);

  // Closing the window any other way drops the edits too.
  Select(b, "ARTLISTE");
  b.ModifyRecord();
  QTest::keyClicks(Edit(b.Editor(), "POSITION"), "closed ");
  b.Editor()->close();
  EXPECT_TRUE(b.isVisible());
  EXPECT_EQ("kept " + before, LiveForms(Table(), "ARTLISTE").at(0).fields["POSITION"]);
  // Closing the editor adds no entry to the browser's list.
  EXPECT_EQ(1u, b.aFormList.size());
}

// Cancel after typing must not leave the appended blank record live. Only records not marked
// deleted are counted, so the seed form must be the only live one.
TEST_F(FormEditorTest, CancelledNewFormLeavesNoBlankRecord) {
  FormBrowser b(nullptr);
  b.Show(1);
  b.AddRecord();
  ASSERT_NE(nullptr, b.Editor());
  QTest::keyClicks(static_cast<QLineEdit*>(b.Editor()->GetControl("FORMNAME")->Widget()), "half");
  b.Editor()->CancelButton();
  auto records = formtest::ReadWithDbfread(Table());
  int live = 0;
  for (const auto& r : records) live += !r.deleted;
  EXPECT_EQ(1, live);
  EXPECT_TRUE(LiveForms(Table(), "").empty());
  EXPECT_EQ(1u, b.aFormList.size());
  EXPECT_EQ(1, b.FormList()->ItemCount());
}

TEST_F(FormEditorTest, NameOfAnotherFormIsRefusedOnOk) {
  // ARTLISTE2 starts like ARTLISTE, so the clash below must come from the exact name, not a shared
  // start.
  AddForms({"ARTLISTE2"});
  FormBrowser b(nullptr);
  b.Show(1);
  b.AddRecord();
  FormEdit* e = b.Editor();
  auto* name = static_cast<QLineEdit*>(e->GetControl("FORMNAME")->Widget());
  struct Case {
    const char* typed;
    const char* message;
  } refused[] = {{"artliste", "A form named ARTLISTE already exists."}, {"", "Please give the form a name."}};
  for (const auto& c : refused) {
    name->clear();
    QTest::keyClicks(name, c.typed);
    // keyClicks with an empty text types nothing, so a space is typed: a name of blanks only is
    // refused as no name.
    if (!*c.typed) QTest::keyClick(name, Qt::Key_Space);
    // The boxes are cleared before each OK, so only that attempt's message is compared.
    boxes->clear();
    EXPECT_FALSE(e->OK());
    EXPECT_EQ(std::vector<std::string>{c.message}, BoxTexts());
    EXPECT_EQ(e, b.Editor());  // still open
  }
  // A name that only starts like another one is its own.
  name->clear();
  // Typed in lower case, this becomes ARTLIST, the start of ARTLISTE, and is accepted as a form of
  // its own.
  QTest::keyClicks(name, "artlist");
  EXPECT_TRUE(e->OK());
  EXPECT_EQ(1u, LiveForms(Table(), "ARTLISTE").size());
  EXPECT_EQ(1u, LiveForms(Table(), "ARTLIST").size());
  // Its own name again is no clash.
  Select(b, "ARTLISTE");
  b.ModifyRecord();
  EXPECT_TRUE(b.Editor()->OK());
}

TEST_F(FormEditorTest, FormsOutOfNameOrderOpenTheSelectedForm) {
  // Accented names stand elsewhere in the table's key order than in the
  // list's alphabetical order.
  AddForms({"ÖSSZESÍTŐ", "ÁRAK", "BÉRLISTA", "ZÁRÓ", "ACÉL"});
  FormBrowser b(nullptr);
  b.Show(1);
  std::vector<std::string> listed, stored;
  for (int i = 1; i <= b.FormList()->ItemCount(); ++i) listed.push_back(b.FormList()->GetItem(i));
  for (const auto& [name, recno] : b.aFormList) stored.push_back(name);
  // If the two orders agreed, an entry's index in the list would also be its index in aFormList,
  // and opening by position would look right by chance.
  ASSERT_NE(stored, listed) << "the two orders agree; the case shows nothing";
  for (int i = 1; i <= b.FormList()->ItemCount(); ++i) {
    b.FormList()->SetCurrentItemNo(i);
    b.ModifyRecord();
    ASSERT_NE(nullptr, b.Editor());
    // Entry i must open the form shown at entry i, read without its trailing blanks.
    EXPECT_EQ(rt::RTrim(listed[size_t(i - 1)]), b.Editor()->GetControl("FORMNAME")->Text());
    // Each editor is cancelled before the next entry is opened, so the table stays unchanged
    // between entries.
    b.Editor()->CancelButton();
  }
}

}  // namespace
}  // namespace forms
