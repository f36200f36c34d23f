// Toolkit commands of the renderers: the tagged document renderer and the
// port copy (on the settings file's printer, without the print server), the
// line printer, the directory tree.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/print/printing_device.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/collation.h"
#include "platform/runtime/files.h"
#include "platform/runtime/strings.h"
#include "platform/spool/spooler.h"
#include "printing/font_services.h"
#include "printing/kw_text_file.h"
#include "printing/printer_choice.h"
#include "printing/super_printer.h"
#include "printserver/settings_file.h"
#include "printserver/tagged_renderer.h"
#include "reports/directory_tree.h"
#include "toolkit_commands.h"

namespace {

std::string OneFile(std::vector<std::string>& args, const char* command) {
  toolkit::RejectUnknownOptions(args);
  if (args.size() != 1) throw toolkit::UsageError(std::string(command) + " needs one FILE");
  return toolkit::ExistingFile(args[0]);
}

// The text file of doc and port: a file of its own, not a link (the renderer
// never follows one), with something in it.
std::string TextFile(std::vector<std::string>& args, const char* command) {
  toolkit::RejectUnknownOptions(args);
  if (args.size() != 1) throw toolkit::UsageError(std::string(command) + " needs one FILE");
  const std::string& path = args[0];
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    throw toolkit::UsageError(path + " is a symbolic link: give the file it points to");
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw toolkit::UsageError(toolkit::NotAFile(path));
  if (st.st_size == 0) throw toolkit::CommandFailed(path + " is empty: nothing to print");
  if (!rt::OpenRegular(path))
    throw toolkit::CommandFailed("cannot read " + path + ": " + std::strerror(errno));
  return path;
}

// The printer a device record names.
std::unique_ptr<DEVMODE> DevModeOf(const std::string& printer) {
  auto dm = std::make_unique<DEVMODE>();
  std::strncpy(dm->dmDeviceName, printer.c_str(), 31);
  dm->fullDeviceName = printer;
  return dm;
}

// The renderer's settings from the work directory's settings file, which is
// only read: font, switches, line interval, margins and printer, as the main
// dialog takes them. Without a file the dialog's defaults and the default
// printer serve; a file that cannot be read or is damaged is refused.
RenderSettings SettingsOfWorkDir() {
  const std::string path = rt::WorkDir() + rt::NameOnDisk(rt::WorkDir(), kParamsFileName);
  ParamsRecord rec;
  RenderSettings settings;
  switch (ReadParamsFile(path, rec)) {
    case ParamsRead::Missing: {
      ParamsSetDefaults(rec);
      const auto fonts = KwGetFontList(nullptr);
      settings.cPrnFont = fonts.empty() ? "" : fonts[0];
      settings.lOemCodePage = true;
      if (HDEVMODE printer = KwGetDefaultPrinter()) settings.cPrinterName = DeviceNameOf(*printer);
      if (settings.cPrinterName.empty())
        throw toolkit::CommandFailed("no settings file " + path + " and no default printer");
      break;
    }
    case ParamsRead::OpenFailed:
      throw toolkit::CommandFailed("cannot read the settings file " + path + ": " + std::strerror(errno));
    case ParamsRead::Invalid:
      throw toolkit::CommandFailed(path + " is not a valid settings file");
    case ParamsRead::Ok: {
      settings.cPrnFont = rt::Trim(PParGetStr(&rec[PAR_FONT]));
      settings.lPrintToFile = rec[PAR_PRINTTOFILE] != 0;
      settings.lOemCodePage = rec[PAR_OEMCODEPAGE] != 0;
      settings.cPrinterName = PParGetStr(&rec[PAR_PRINTER]);
      if (settings.cPrinterName.empty())
        throw toolkit::CommandFailed("no printer in the settings file " + path);
      break;
    }
  }
  const int32_t interval = ParamsGetLong(rec, PAR_LINEINTERVAL);
  settings.nLineInterval = interval == 0 ? 100 : interval;
  settings.nTopMargin = ParamsGetLong(rec, PAR_TOP);
  settings.nLeftMargin = ParamsGetLong(rec, PAR_LEFT);
  settings.nBottomMargin = ParamsGetLong(rec, PAR_BOTTOM);
  settings.nRightMargin = ParamsGetLong(rec, PAR_RIGHT);
  return settings;
}

int Doc(std::vector<std::string> args) {
  const std::string file = TextFile(args, "doc");
  RenderSettings settings = SettingsOfWorkDir();
  auto devMode = DevModeOf(settings.cPrinterName);
  settings.pDevMode = devMode.get();
  TaggedRenderer renderer;
  renderer.SetSettings(settings);
  KwTextFile reader(file);
  if (!reader.Ready()) throw toolkit::CommandFailed("cannot read " + file);
  renderer.PrintDoc(reader);
  if (renderer.DocReadFailed())
    throw toolkit::CommandFailed("cannot read all of " + file + ": the printed document is incomplete");
  const print::PrinterDC* dc = renderer.DeviceContext();
  if (!dc || dc->PagesStarted() == 0) throw toolkit::CommandFailed("the document was not printed");
  toolkit::SaySent(std::to_string(dc->PagesStarted()) + " page(s) of " + file, settings.cPrinterName,
                   toolkit::PageJobId(), dc->OutputFile());
  return toolkit::kDone;
}

int Port(std::vector<std::string> args) {
  const std::string file = TextFile(args, "port");
  const RenderSettings settings = SettingsOfWorkDir();
  TaggedRenderer renderer;
  renderer.SetSettings(settings);
  renderer.PrintFile(file);
  if (renderer.PortCopies() == 0)
    throw toolkit::CommandFailed("nothing was copied to the port of " + settings.cPrinterName);
  // A local port is written directly; any other gets a raw job on the printer.
  if (const int jobId = toolkit::RawJobId(settings.cPrinterName))
    toolkit::SaySent(file, spool::SpoolerName(settings.cPrinterName), jobId);
  else
    toolkit::SaySent(file, "the port of " + settings.cPrinterName);
  return toolkit::kDone;
}

// The code page of 8-bit text files, as doc takes it: OEM (CP852) where the
// settings file of the work directory says so, else ANSI (CP1250).
rt::CodePage TextCodePage() {
  ParamsRecord rec{};
  if (ReadParamsFile(ParamsFilePath(), rec) == ParamsRead::Ok && rec[PAR_OEMCODEPAGE] != 0)
    return rt::CodePage::Oem852;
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
  toolkit::SaySent(std::to_string(lines.PagesPrinted()) + " page(s) of " + file, lines.PrinterName(),
                   toolkit::PageJobId(), lines.OutputFile());
  return toolkit::kDone;
}

int Tree(std::vector<std::string> args) {
  const bool print = toolkit::TakeFlag(args, "--print");
  toolkit::RejectUnknownOptions(args);
  if (args.size() > 1) throw toolkit::UsageError("tree takes at most one FOLDER");
  if (!args.empty() && !rt::IsFolder(args[0])) {
    struct stat st;
    if (stat(args[0].c_str(), &st) == 0) throw toolkit::UsageError(args[0] + " is not a folder");
    throw toolkit::UsageError("no such folder: " + args[0]);
  }
  if (!print) toolkit::NeedDisplay("tree without --print");
  // Folders are ordered by the collation the program's start selects.
  rt::SetCollation("CLASSIC");
  DirectoryTree window(nullptr, args.empty() ? "/" : args[0]);
  if (!print) return window.ShowUntilClosed();
  window.FillStart();
  if (!window.Print()) throw toolkit::CommandFailed("the outline could not be printed");
  toolkit::SaySent("the outline of " + std::to_string(window.FolderCount()) + " folder(s)",
                   spool::DefaultPrinter(), toolkit::PageJobId());
  return toolkit::kDone;
}

toolkit::Registration doc{
    {"doc", "FILE", "print a tagged document on the printer and margins of the settings file", Doc}};
toolkit::Registration port{
    {"port", "FILE", "copy a text file line by line to the port of the settings' printer", Port}};
toolkit::Registration lines{
    {"lines", "FILE [--frame] [--printer NAME]",
     "print a file as lines of the line printer (without --printer: choose in the setup dialog)", Lines}};
toolkit::Registration tree{
    {"tree", "[FOLDER] [--print]",
     "show the folder tree of FOLDER (default /), or print its outline on the default printer", Tree}};

}  // namespace
