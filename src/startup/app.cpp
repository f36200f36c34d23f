#include "app.h"

#include <QCoreApplication>

#include "platform/db/file.h"
#include "platform/db/settings.h"
#include "platform/db/workarea.h"
#include "platform/macro/macro.h"
#include "platform/runtime/collation.h"
#include "platform/runtime/files.h"
#include "platform/runtime/strings.h"
#include "printserver/main_dialog.h"

namespace startup {

namespace {
const std::vector<db::FieldSpec> kFormFields = {{"FORMNAME", 'C', 10, 0},
                                                {"LINES", 'N', 3, 0},
                                                {"PHEADER", 'M', 10, 0},
                                                {"POSITION", 'M', 10, 0},
                                                {"PFOOTER", 'M', 10, 0}};

const std::vector<db::FieldSpec> kArticleFields = {
    {"ARTNO", 'C', 10, 0}, {"DESCRIPT", 'C', 56, 0}, {"PRICE", 'N', 10, 2}};

// Between creating a table and opening it: let waiting window messages
// through. (There is no memory collector to wait for.)
void ProcessWaitingMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// Makes the form table at `file`: the form "ARTLISTE" with its seed texts,
// and its index on the upper-case form name. False when a step failed.
bool BuildFormTable(const std::string& file) {
  if (!db::DbCreate(file, kFormFields, "DBFCDX")) return false;
  ProcessWaitingMessages();
  if (!db::DbUseArea(file, "DBFCDX", "", false, false)) return false;
  std::string alias = db::Alias();
  bool ok =
      db::DbAppend() && db::FieldPutAlias(alias, "FORMNAME", rt::Value("ARTLISTE")) &&
      db::FieldPutAlias(alias, "LINES", rt::Value(62.0)) &&
      db::FieldPutAlias(alias, "PHEADER", rt::Value(App::SeedHeader())) &&
      db::FieldPutAlias(alias, "POSITION", rt::Value(App::SeedPosition())) &&
      db::FieldPutAlias(alias, "PFOOTER", rt::Value(App::SeedFooter())) && db::DbCommit() && db::DbSkip(0) &&
      db::OrdCreate(
          db::ResolveCase(file.substr(0, file.size() - 4) + ".CDX"), "FORMNAME", "Upper(FORMNAME)",
          [](const db::RecordView& r) { return rt::Value(rt::Upper(r.FieldGet("FORMNAME").AsString())); });
  return db::DbCloseArea() && ok;
}

// Makes the article table at `file`: 100 sample articles and the index on
// the article number. False when a step failed.
bool BuildArticleTable(const std::string& file) {
  if (!db::DbCreate(file, kArticleFields, "DBFCDX")) return false;
  ProcessWaitingMessages();
  if (!db::DbUseArea(file, "DBFCDX", "", false, false)) return false;
  std::string alias = db::Alias();
  bool ok = true;
  for (int i = 1; ok && i <= 100; ++i) {
    ok = db::DbAppend() && db::FieldPutAlias(alias, "ARTNO", rt::Value(rt::Str(i, 10, 0))) &&
         db::FieldPutAlias(alias, "DESCRIPT", rt::Value("Description of article " + rt::NumToText(i))) &&
         db::FieldPutAlias(alias, "PRICE", rt::Value(double(100 - i % 100)));
  }
  ok = ok && db::DbCommit() &&
       db::OrdCreate(db::ResolveCase(file.substr(0, file.size() - 4) + ".CDX"), "ARTNO", "ARTNO",
                     [](const db::RecordView& r) { return r.FieldGet("ARTNO"); });
  return db::DbCloseArea() && ok;
}

// A table is made complete under a temporary name and then put in place,
// so that a failure half-way never leaves an empty table behind for the
// next start to take as made.
void CreateFormTable(const std::string& dir) { db::DbCreateInPlace(dir + "FORM.DBF", BuildFormTable); }
void CreateArticleTable(const std::string& dir) {
  db::DbCreateInPlace(dir + "ARTICLE.DBF", BuildArticleTable);
}
}  // namespace

std::string App::SeedHeader() {
  return "@TODAY() @" + std::string(60, ' ') + "Page @S@" + "\r\n" + rt::Centre("List of articles", 78) +
         "\r\n\r\n" + rt::PadR("art.number description", 68) + "price" + "\r\n" + std::string(78, '-');
}

std::string App::SeedPosition() { return rt::PadR("@ARTNO   @ @DESCRIPT", 67) + "@@Str(PRICE)@"; }

std::string App::SeedFooter() { return "Total of articles: @TOTAL@"; }

void App::Prepare() { Prepare(rt::WorkDir()); }

void App::Prepare(const std::string& workDir) {
  // Table conventions: deleted records hidden, tables shared, ANSI texts.
  db::SetDeleted(true);
  db::SetExclusive(false);
  db::SetAnsi(true);
  rt::SetCollation("CLASSIC");
  // Tables with compound indexes unless a call names another driver.
  db::RddSetDefault("DBFCDX");
  // Index keys are compiled by the expression language.
  macro::InstallKeyCompiler();
  std::string dir = rt::WithTrailingSlash(workDir);
  // The sample tables, when they are missing.
  if (!db::FileExists(dir + "FORM.DBF") || !db::FileExists(dir + "FORM.FPT")) CreateFormTable(dir);
  if (!db::FileExists(dir + "ARTICLE.DBF")) CreateArticleTable(dir);
}

void App::Start() {
  Prepare();
  // The main dialog, without an owner, modal; returns when it is closed.
  MainDialog dialog;
  dialog.Show();
}

}  // namespace startup
