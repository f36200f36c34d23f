// Two copies of the program edit the same form of a shared form table: the
// second one is told that the record is in use and gets it read-only; no
// edit is lost or mixed with another (read back with python3-dbfread).
#include <QPlainTextEdit>
#include <QProcess>
#include <fstream>

#include "form_fixture.h"
#include "forms/form_browser.h"
#include "forms/internal/form_edit.h"

namespace forms {
namespace {

class TwoEditors : public formtest::FormFixture {
 protected:
  FormEdit* OpenEditor(FormBrowser& b, const std::string& name) {
    for (int i = 1; i <= b.FormList()->ItemCount(); ++i)
      if (rt::RTrim(b.FormList()->GetItem(i)) == name) b.FormList()->SetCurrentItemNo(i);
    b.ModifyRecord();
    return b.Editor();
  }
};

TEST_F(TwoEditors, SecondEditorOfTheSameFormIsReadOnlyAndNoEditIsLost) {
  AddForms({"PRICES"});
  std::string original = formtest::LiveForms(dir.File("FORM.DBF"), "ARTLISTE").at(0).fields["POSITION"];

  QProcess peer;
  peer.start(QString::fromStdString(std::string(RV_FORM_EDIT_PEER)),
             {QString::fromStdString(dir.path()), "ARTLISTE", "peer "});
  ASSERT_TRUE(peer.waitForStarted(10000));
  std::string said;
  while (said.find("OPEN") == std::string::npos && peer.waitForReadyRead(30000))
    said += peer.readAll().toStdString();
  ASSERT_NE(std::string::npos, said.find("OPEN editing")) << said;

  FormBrowser b(nullptr);
  b.Show(1);
  // A different form is free.
  FormEdit* other = OpenEditor(b, "PRICES");
  ASSERT_NE(nullptr, other);
  EXPECT_FALSE(other->ReadOnly());
  EXPECT_TRUE(BoxTexts().empty());
  other->CancelButton();

  // The same form: in use by the other copy.
  FormEdit* e = OpenEditor(b, "ARTLISTE");
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(std::vector<std::string>{"Record in use by another user"}, BoxTexts());
  EXPECT_TRUE(e->ReadOnly());
  auto* position = static_cast<QPlainTextEdit*>(e->GetControl("POSITION")->Widget());
  EXPECT_TRUE(position->isReadOnly());
  formtest::Type(position, "lost ");
  EXPECT_FALSE(e->HasPendingChanges());
  EXPECT_TRUE(e->OK());

  // The other copy keeps its edit.
  std::ofstream(dir.File("peer-go")).flush();
  ASSERT_TRUE(peer.waitForFinished(30000));
  said += peer.readAll().toStdString();
  EXPECT_NE(std::string::npos, said.find("DONE")) << said;
  EXPECT_EQ(0, peer.exitCode());
  EXPECT_EQ("peer " + original,
            formtest::LiveForms(dir.File("FORM.DBF"), "ARTLISTE").at(0).fields["POSITION"]);

  // Now free: this copy edits on top of what the other one kept.
  boxes->clear();
  e = OpenEditor(b, "ARTLISTE");
  ASSERT_NE(nullptr, e);
  EXPECT_FALSE(e->ReadOnly());
  EXPECT_TRUE(BoxTexts().empty());
  position = static_cast<QPlainTextEdit*>(e->GetControl("POSITION")->Widget());
  position->moveCursor(QTextCursor::Start);
  formtest::Type(position, "mine ");
  EXPECT_TRUE(e->OK());
  auto kept = formtest::LiveForms(dir.File("FORM.DBF"), "ARTLISTE");
  ASSERT_EQ(1u, kept.size());
  EXPECT_EQ("mine peer " + original, kept[0].fields["POSITION"]);
}

}  // namespace
}  // namespace forms
