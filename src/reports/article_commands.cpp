#include "article_commands.h"

#include <cerrno>
#include <optional>

#include "forms/form_eval.h"
#include "forms/tables.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/files.h"
#include "platform/runtime/memvars.h"
#include "printing/file_printer.h"
#include "printing/folder_pickers.h"
#include "printing/kw_text_file.h"
#include "printing/raw_data_to_printer.h"
#include "reports/internal/article_printer.h"
#include "reports/internal/data_printer.h"
#include "reports/internal/preview_dialog.h"

namespace reports {

namespace {

constexpr const char* kFormName = "ARTLISTE";

// Why a command prints nothing when the form table lacks its form.
std::string NoForm() { return std::string("the form ") + kFormName + " is not in the form table FORM.DBF"; }

// Why a list is not what its form asks for.
std::string NotEvaluated(const forms::SingleForm& form) {
  return std::string("the form ") + kFormName + " cannot be evaluated: " + form.FailedExpression();
}

// A ".PRT" file of its own in the system's temporary folder, removed when
// the command is done with it; failures keep their reason for the user.
class TempPrintFile {
 public:
  TempPrintFile() : file_(".PRT") {
    if (!file_.Created())
      error_ = "cannot create a temporary file in " + rt::TempFolder() + ": " +
               rt::FileErrorText(file_.CreateError());
  }
  bool Ok() const { return file_.Created(); }
  const std::string& Path() const { return file_.Path(); }
  const std::string& Error() const { return error_; }
  int Fd() const { return file_.Fd(); }
  bool Write(const std::string& bytes) {
    if (file_.Fd() < 0) return false;
    if (rt::WriteAll(file_.Fd(), bytes)) return true;
    error_ = "cannot write " + Path() + ": " + rt::FileErrorText(errno);
    return false;
  }
  bool CloseFile() {
    if (file_.Close()) return true;
    error_ = "cannot write " + Path() + ": " + rt::FileErrorText(errno);
    return false;
  }

 private:
  rt::NamedTempFile file_;
  std::string error_;
};

// The article list written into a new temporary file as OEM text, the code
// page in which the text-file printer reads it; false, with the reason, when
// it cannot be.
bool WriteArticleList(ArticleCommands& commands, TempPrintFile& file) {
  if (!file.Ok()) {
    commands.cReportError = file.Error();
    return false;
  }
  const std::string text = commands.ArticleList();
  if (!commands.cReportError.empty()) return false;
  if (!file.Write(rt::ToCodePage(text, rt::CodePage::Oem852))) {
    commands.cReportError = file.Error();
    return false;
  }
  return true;
}

}  // namespace

std::string ArticleCommands::ArticleList(const std::string& fileName) {
  forms::SingleForm form(kFormName);
  rt::MemVarPut("S", rt::Value(int32_t(0)));
  rt::MemVarPut("TOTAL", rt::Value(int32_t(0)));
  if (fileName.empty()) {
    // Without its form the list would be empty pages: nothing to print.
    if (!form.Found()) {
      cReportError = NoForm();
      return "";
    }
    // Without a file the command shows what it exists for: the article list.
    forms::Article articles;
    if (!articles.Used() || !articles.GoTop()) {
      cReportError = "the article table cannot be opened";
      return "";
    }
    std::string text = ArticleListText(articles, form);
    articles.Close();
    if (!form.FailedExpression().empty()) {
      cReportError = NotEvaluated(form);
      return "";
    }
    return text;
  }
  std::string text;
  KwTextFile reader(fileName);
  while (!reader.Eof()) {
    text += reader.ReadLn();
    text += "\r\n";
  }
  reader.Close();
  return text;
}

bool ArticleCommands::PrintArticleList() {
  cReportError.clear();
  const std::string text = ArticleList();
  if (!cReportError.empty()) return false;
  // A port is a device that is there: it is never made as a file.
  rt::FileHandle port = rt::OpenPortForWriting(cReportPort, false);
  if (!port) {
    cReportError = "cannot open the port " + cReportPort + ": " + rt::FileErrorText(errno);
    return false;
  }
  // The port gets the text in the tables' code page, as they hold it.
  if (!rt::WriteAll(port.fd(), rt::ToCodePage(text, rt::CodePage::Ansi1250)) || !port.Close()) {
    cReportError = "cannot write to the port " + cReportPort + ": " + rt::FileErrorText(errno);
    return false;
  }
  return true;
}

bool ArticleCommands::ViewArticleList() {
  cReportError.clear();
  const std::string text = ArticleList();
  if (!cReportError.empty()) return false;
  PreviewDialog preview(owner_, text);
  preview.Show();
  return true;
}

bool ArticleCommands::PrintArticleListGDI() {
  cReportError.clear();
  TempPrintFile file;
  if (!WriteArticleList(*this, file)) return false;
  if (!file.CloseFile()) {
    cReportError = file.Error();
    return false;
  }
  PreviewDialog preview(owner_, ArticleList());
  preview.Show();
  return true;
}

namespace {

// The printer a command prints on: the one named, or the default printer.
bool ChooseDevice(const std::string& name, std::optional<print::PrintingDevice>& device, std::string& error) {
  device = name.empty() ? print::PrintingDevice() : print::PrintingDevice(name);
  if (device->IsValid()) return true;
  // A printer the spooler does not know, or a spooler that cannot be asked.
  if (!spool::IsBuiltIn(name) && !spool::CupsReachable())
    error = "the spooler cannot be reached: " + spool::LastFailure().reason;
  else
    error = name.empty() ? "no default printer is installed" : "the printer " + name + " is not known";
  return false;
}

}  // namespace

bool ArticleCommands::PrintArticleListPrinter() {
  cReportError.clear();
  std::optional<print::PrintingDevice> device;
  if (!ChooseDevice(cReportPrinter, device, cReportError)) return false;
  forms::SingleForm form(kFormName);
  if (!form.Found()) {
    cReportError = NoForm();
    return false;
  }
  forms::Article articles;
  if (!articles.Used() || !articles.GoTop()) {
    cReportError = "the article table cannot be opened";
    return false;
  }
  bool ok = false;
  {
    ArticlePrinter printer(&articles, &form, device);
    if (printer.IsValid()) {
      ok = printer.Start();
      if (!form.FailedExpression().empty())
        cReportError = NotEvaluated(form);  // the job was given up
      else if (!ok)
        cReportError = printer.LastPrintError();
    } else {
      cReportError = "the printer cannot be set up";
    }
  }
  articles.Close();
  return ok;
}

bool ArticleCommands::PrintArticleListRaw() {
  cReportError.clear();
  std::optional<print::PrintingDevice> device;
  if (!ChooseDevice(cReportPrinter, device, cReportError)) return false;
  TempPrintFile file;
  if (!WriteArticleList(*this, file)) return false;
  if (cRawMode == "RAW") {
    rt::Seek(file.Fd(), 0);
    if (!RawDataToPrinter(device->Device(), "List of articles", file.Fd())) {
      cReportError = "the printer " + device->Device() + " did not take the job";
      return false;
    }
    return true;
  }
  if (!file.CloseFile()) {
    cReportError = file.Error();
    return false;
  }
  FilePrinter printer(file.Path(), &*device, "Druck-Test");
  printer.SetFontSize(11, 6);
  if (!printer.IsValid()) {
    printer.Destroy();
    cReportError = "the printer cannot be set up";
    return false;
  }
  const bool ok = printer.Start();
  printer.Destroy();
  if (!ok) cReportError = "the print job on " + device->Device() + " failed";
  return ok;
}

bool ArticleCommands::DataPrint(const std::string& fileName) {
  cReportError.clear();
  cDataTable.clear();
  std::string file = fileName;
  if (file.empty()) {
    file = KwGetFile(owner_, "", rt::WorkDir(), {{"Tables (*.dbf)", "*.dbf"}});
    if (file.empty()) return true;  // cancelled: nothing to do
  }
  cDataTable = file;
  std::optional<print::PrintingDevice> device;
  if (!ChooseDevice(cReportPrinter, device, cReportError)) return false;
  db::DBServer server(file, true, true);
  if (!server.Used()) {
    cReportError = "the table " + file + " cannot be opened";
    return false;
  }
  DataPrinter printer(device, &server, file);
  if (!printer.IsValid()) {
    cReportError =
        printer.LastPrintError().empty() ? "the printer cannot be set up" : printer.LastPrintError();
    return false;
  }
  const bool ok = printer.Start();
  if (!ok) cReportError = printer.LastPrintError();
  return ok;
}

}  // namespace reports
