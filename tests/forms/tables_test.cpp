// The Form and Article data servers with their defaults.
#include "forms/tables.h"

#include <gtest/gtest.h>

#include "platform/db/error_recorder.h"
#include "platform/db/workarea.h"
#include "platform/runtime/strings.h"
#include "startup/app.h"
#include "support/work_dir.h"

namespace forms {
namespace {

// Each test prepares the application in a fresh temporary work directory, and TearDown closes
// every work area so that no table stays open into the next test.
class FormTables : public ::testing::Test {
 protected:
  void SetUp() override { startup::App().Prepare(); }
  void TearDown() override { db::DbCloseAll(); }
  testsupport::TempWorkDir dir;
};

TEST_F(FormTables, FormOpensTheWorkDirectorysTableSharedWithItsIndex) {
  Form form;
  ASSERT_TRUE(form.Used());
  EXPECT_EQ("FORM", form.AliasSym().name);
  EXPECT_EQ(dir.File("FORM.DBF"), form.table()->path());  // "Form.DBF" resolves to the file on disk
  EXPECT_TRUE(form.table()->shared());
  EXPECT_FALSE(form.table()->readOnly());
  EXPECT_EQ("FORMNAME", form.table()->OrderName());
  // The key is upper-cased before the seek on the FORMNAME order, and the sample table's only form
  // is record 1.
  EXPECT_TRUE(form.Seek(rt::Value(rt::Upper("artliste"))));
  EXPECT_EQ(1u, form.RecNo());
  EXPECT_EQ(62.0, form.FieldGet("LINES").AsNumber());
  EXPECT_EQ(315u, form.FieldGet("PHEADER").AsString().size());
  // A failed seek leaves the server at end of file, which the next check relies on.
  EXPECT_FALSE(form.Seek(rt::Value("NOSUCH")));
  EXPECT_TRUE(form.EoF());
}

TEST_F(FormTables, TwoFormsAreOpenAtOnce) {
  Form browser;
  // The second server is opened with (nullopt, true, true), and the checks below show that it gets
  // an alias of its own and a read-only table.
  Form evaluator(std::nullopt, true, true);
  ASSERT_TRUE(browser.Used());
  ASSERT_TRUE(evaluator.Used());
  EXPECT_NE(browser.AliasSym().name, evaluator.AliasSym().name);
  EXPECT_TRUE(evaluator.table()->readOnly());
  // The browser appends a form; the evaluator finds it.
  ASSERT_TRUE(browser.Append());
  ASSERT_TRUE(browser.FieldPut("FORMNAME", rt::Value("PRICES")));
  ASSERT_TRUE(browser.FieldPut("POSITION", rt::Value("@PRICE@")));
  ASSERT_TRUE(browser.Commit());
  ASSERT_TRUE(evaluator.Seek(rt::Value("PRICES")));
  EXPECT_EQ("@PRICE@", evaluator.FieldGet("POSITION").AsString());
  // The appended form becomes record 2, after the one sample form, and the read-only server finds
  // it without reopening the table.
  EXPECT_EQ(2u, evaluator.RecNo());
  // The read-only one cannot write.
  testsupport::ErrorRecorder errors;
  // The write fails and raises exactly one error, with the generic code EG_READONLY, which the
  // recorder in this scope collects.
  EXPECT_FALSE(evaluator.FieldPut("LINES", rt::Value(10.0)));
  ASSERT_EQ(1u, errors.errors.size());
  EXPECT_EQ(uint32_t(rt::EG_READONLY), errors.errors[0]->GenCode);
}

TEST_F(FormTables, ArticleDefaults) {
  Article articles;
  ASSERT_TRUE(articles.Used());
  EXPECT_EQ("ARTICLE", articles.AliasSym().name);
  EXPECT_TRUE(articles.table()->shared());
  EXPECT_EQ("ARTNO", articles.table()->OrderName());
  // The sample article table holds 100 records, and GoBottom in ARTNO order reaches article 100,
  // whose number sits right-aligned in a ten-character field.
  EXPECT_EQ(100u, articles.RecCount());
  ASSERT_TRUE(articles.GoBottom());
  EXPECT_EQ("       100", articles.FieldGet("ARTNO").AsString());
  ASSERT_TRUE(articles.Close());
  EXPECT_FALSE(articles.Used());
  EXPECT_FALSE(db::AliasUsed("ARTICLE"));
}

// DefaultFile puts exactly one slash between the directory and the file name, whether or not the
// directory ends in one. Opening through the bare directory still finds the same file on disk.
TEST(FormDefaults, WorkDirectoryWithOrWithoutTrailingSlash) {
  EXPECT_EQ("/w/Form.DBF", DefaultFile("/w", "Form.DBF"));
  EXPECT_EQ("/w/Form.DBF", DefaultFile("/w/", "Form.DBF"));
  testsupport::TempWorkDir dir;
  startup::App().Prepare(dir.path().substr(0, dir.path().size() - 1));
  Form bare(DefaultFile(dir.path().substr(0, dir.path().size() - 1), "Form.DBF"));
  ASSERT_TRUE(bare.Used());
  EXPECT_EQ(dir.File("FORM.DBF"), bare.table()->path());
}

// Prepare is not called, so the work directory has no table. The failed open raises one EG_OPEN
// error that names the path as given, and the server stays unused. Seek and FieldGet then fail
// quietly: Seek returns false and FieldGet returns NIL, with no further error recorded.
TEST(FormDefaults, AMissingTableIsAnErrorAndAnUnusedServer) {
  testsupport::TempWorkDir dir;
  testsupport::ErrorRecorder errors;
  Form form;
  EXPECT_FALSE(form.Used());
  EXPECT_FALSE(form.Seek(rt::Value("ARTLISTE")));
  EXPECT_TRUE(form.FieldGet("FORMNAME").IsNil());
  ASSERT_EQ(1u, errors.errors.size());
  EXPECT_EQ(uint32_t(rt::EG_OPEN), errors.errors[0]->GenCode);
  EXPECT_EQ(dir.File("Form.DBF"), errors.errors[0]->FileName);
}

}  // namespace
}  // namespace forms
