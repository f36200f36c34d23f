// Toolkit commands of the renderers: the tagged document renderer and the
// port copy of the main dialog, the line printer, the directory tree.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/print/printing_device.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/collation.h"
#include "platform/runtime/files.h"
#include "platform/runtime/strings.h"
#include "printing/kw_text_file.h"
#include "printing/printer_globals.h"
#include "printing/super_printer.h"
#include "printserver/main_dialog.h"
#include "printserver/settings_file.h"
#include "reports/directory_tree.h"
#include "toolkit_commands.h"

namespace {

std::string OneFile(std::vector<std::string>& args, const char* command) {
  toolkit::RejectUnknownOptions(args);
  if (args.size() != 1) throw toolkit::UsageError(std::string(command) + " needs one FILE");
  return toolkit::ExistingFile(args[0]);
}

// The main dialog with the settings file of the work directory, its values
// taken as a start of the server takes them. A dialog that started the
// server by itself (settings with a folder and a printer) is stopped at once:
// the toolkit never polls for jobs.
std::unique_ptr<MainDialog> DialogWithSettings() {
  auto dlg = std::make_unique<MainDialog>();
  dlg->PB4();
  dlg->TakeRenderSettings();
  if (gcPrinterName.empty()) throw toolkit::CommandFailed("no printer in the settings file");
  // The device record of the printer the settings name.
  if (!dlg->DevMode() || DeviceNameOf(*dlg->DevMode()) != gcPrinterName) {
    auto dm = std::make_unique<DEVMODE>();
    std::strncpy(dm->dmDeviceName, gcPrinterName.c_str(), 31);
    dm->fullDeviceName = gcPrinterName;
    dlg->UseDevice(std::move(dm));
  }
  return dlg;
}

int Doc(std::vector<std::string> args) {
  const std::string file = OneFile(args, "doc");
  auto dlg = DialogWithSettings();
  KwTextFile reader(file);
  if (!reader.Ready()) throw toolkit::CommandFailed("cannot read " + file + " (missing or empty)");
  dlg->PrintDoc(reader);
  if (reader.ReadFailed()) throw toolkit::CommandFailed("cannot read all of " + file + ": the printed document is incomplete");
  const print::PrinterDC* dc = dlg->DeviceContext();
  if (!dc || dc->PagesStarted() == 0) throw toolkit::CommandFailed("the document was not printed");
  std::printf("%d page(s) printed on %s%s%s\n", dc->PagesStarted(), gcPrinterName.c_str(),
              dc->OutputFile().empty() ? "" : ": ", dc->OutputFile().c_str());
  return toolkit::kDone;
}

int Port(std::vector<std::string> args) {
  const std::string file = OneFile(args, "port");
  auto dlg = DialogWithSettings();
  dlg->PrintFile(file);
  if (dlg->ClaimedCount() == 0) throw toolkit::CommandFailed("nothing was copied to the port of " + gcPrinterName);
  std::printf("%s copied to the port of %s\n", file.c_str(), gcPrinterName.c_str());
  return toolkit::kDone;
}

// The code page of 8-bit text files, as doc takes it: OEM (CP852) where the
// settings file of the work directory says so, else ANSI (CP1250).
rt::CodePage TextCodePage() {
  ParamsRecord rec{};
  if (ReadParamsFile(ParamsFilePath(), rec) == ParamsRead::Ok && rec[PAR_OEMCODEPAGE] != 0) return rt::CodePage::Oem852;
  return rt::CodePage::Ansi1250;
}

int Lines(std::vector<std::string> args) {
  const std::string printer = toolkit::TakeOption(args, "--printer");
  const bool frame = toolkit::TakeFlag(args, "--frame");
  const std::string file = OneFile(args, "lines");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw toolkit::CommandFailed("cannot read " + file);
  std::unique_ptr<print::PrintingDevice> device;
  if (!printer.empty()) {
    device = std::make_unique<print::PrintingDevice>(printer);
    if (!device->IsValid()) throw toolkit::CommandFailed("no printer named " + printer);
  }
  // Without a printer the setup dialog asks for one.
  if (!device) toolkit::NeedDisplay("lines without --printer (the setup dialog)");
  SuperPrinter lines("SUPERPrinter", device.get());
  if (!lines.IsValid()) throw toolkit::CommandFailed("no printer chosen");
  lines.PrintFrame(frame);
  const rt::CodePage codePage = TextCodePage();
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.QOut(rt::FromCodePage(line, codePage));
  }
  if (!lines.Start()) throw toolkit::CommandFailed("the job could not be printed on " + lines.PrinterName());
  std::printf("%d page(s) printed on %s%s%s\n", lines.PagesPrinted(), lines.PrinterName().c_str(),
              lines.OutputFile().empty() ? "" : ": ", lines.OutputFile().c_str());
  return toolkit::kDone;
}

int Tree(std::vector<std::string> args) {
  const bool print = toolkit::TakeFlag(args, "--print");
  toolkit::RejectUnknownOptions(args);
  if (args.size() > 1) throw toolkit::UsageError("tree takes at most one FOLDER");
  if (!args.empty() && !rt::IsFolder(args[0])) throw toolkit::UsageError("no such folder: " + args[0]);
  if (!print) toolkit::NeedDisplay("tree without --print");
  // Folders are ordered by the collation the program's start selects.
  rt::SetCollation("CLASSIC");
  DirectoryTree window(nullptr, args.empty() ? "/" : args[0]);
  if (!print) window.show();
  window.FillStart();
  if (print) {
    if (!window.Print()) throw toolkit::CommandFailed("the outline could not be printed");
    std::printf("%zu folder(s) printed\n", window.FolderCount());
    return toolkit::kDone;
  }
  return QApplication::exec();
}

toolkit::Registration doc{{"doc", "FILE",
                           "print a tagged document on the printer and margins of the settings file", Doc}};
toolkit::Registration port{{"port", "FILE", "copy a text file line by line to the port of the settings' printer", Port}};
toolkit::Registration lines{{"lines", "FILE [--frame] [--printer NAME]",
                             "print a file as lines of the line printer (without --printer: choose in the setup dialog)",
                             Lines}};
toolkit::Registration tree{{"tree", "[FOLDER] [--print]",
                            "show the folder tree of FOLDER (default /), or print its outline on the default printer",
                            Tree}};

}  // namespace
