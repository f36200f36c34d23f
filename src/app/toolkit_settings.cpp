// rivodiva-toolkit settings: shows and changes the work directory's settings
// file without a display, for a server that runs as a service. The file is
// the window's own 1050-byte record, written as the window writes it.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <optional>
#include <regex>

#include "platform/runtime/codepage.h"
#include "platform/runtime/files.h"
#include "platform/runtime/strings.h"
#include "platform/spool/spooler.h"
#include "printing/font_services.h"
#include "printserver/main_dialog.h"
#include "printserver/settings_file.h"
#include "settings_check.h"
#include "toolkit_commands.h"

namespace toolkit {
namespace {

// Margins as the window's edits hold them: millimetres with one decimal.
double MarginFromRecord(int32_t micrometres) { return std::round(micrometres / 100.0) / 10.0; }
// The record holds micrometres, so 12.5 mm is stored as 12500; MarginFromRecord reads 12345 back
// as round(123.45) / 10 = 12.3 mm.
int32_t MarginToRecord(double millimetres) { return int32_t(std::lround(millimetres * 1000.0)); }

// One margin setting: its command-line option, the label Show prints, and the offset of its long
// in the record.
struct Margin {
  const char* option;
  const char* label;
  size_t offset;
};
// The order top, left, bottom, right is also the index into Changes::margins, used by both
// ParseChanges and Apply, so entries must not be reordered without changing both.
constexpr Margin kMargins[] = {{"--top", "Top margin", PAR_TOP},
                               {"--left", "Left margin", PAR_LEFT},
                               {"--bottom", "Bottom margin", PAR_BOTTOM},
                               {"--right", "Right margin", PAR_RIGHT}};

// What the command line asks to change.
struct Changes {
  std::optional<std::string> folder, printer, type, font;
  // Indexed as kMargins; an empty entry leaves that margin as the record has it.
  std::optional<double> margins[4];
  std::optional<int> lineInterval;
  std::optional<bool> oem;
  // Decides the whole run in SettingsCommand: false means only show the file, true means write it
  // first.
  bool Any() const {
    for (const auto& m : margins)
      if (m) return true;
    return folder || printer || type || font || lineInterval || oem;
  }
};

// Only an argument exactly equal to name counts as present, so a form like --printer=X is not seen
// here; when none matches, TakeOption is not called and the result is nullopt.
std::optional<std::string> Option(std::vector<std::string>& args, const std::string& name) {
  for (const std::string& a : args)
    if (a == name) return TakeOption(args, name);
  return std::nullopt;
}

// A text for one of the record's 255-byte slots: it must fit (254 bytes)
// and be writable in the slots' code page, so nothing is cut or replaced.
std::string SlotText(const std::string& option, const std::string& text) {
  // Round trip through CP1250: if any character has no CP1250 form, converting back differs from
  // the input and the text is refused instead of being stored altered.
  const std::string bytes = rt::ToCodePage(text, rt::CodePage::Ansi1250);
  if (rt::FromCodePage(bytes, rt::CodePage::Ansi1250) != text)
    throw UsageError(option + " " + text + ": not writable in the settings file's code page (CP1250)");
  // The length is measured in encoded CP1250 bytes, not in characters of the input; the text
  // itself is returned as given.
  if (bytes.size() >= kParamsSlotSize) throw UsageError(option + ": at most 254 characters");
  return text;
}

// Every value is validated here and a bad one throws UsageError before the settings file is read,
// so a wrong option never leaves a half-written file.
Changes ParseChanges(std::vector<std::string>& args) {
  Changes c;
  if (auto v = Option(args, "--folder")) {
    const std::string folder = rt::Trim(*v);
    if (folder.empty()) throw UsageError("--folder needs a folder");
    // The trimmed folder goes through rt::WithTrailingSlash before the length check, so the stored
    // form is the one measured.
    c.folder = SlotText("--folder", rt::WithTrailingSlash(folder));
  }
  if (auto v = Option(args, "--printer")) {
    if (rt::Trim(*v).empty()) throw UsageError("--printer needs a printer name");
    c.printer = SlotText("--printer", rt::Trim(*v));
  }
  if (auto v = Option(args, "--type")) {
    if (*v != "1" && *v != "2") throw UsageError("--type is 1 (page printing) or 2 (raw)");
    c.type = *v;
  }
  // Unlike folder and printer, an empty or all-space font is accepted and stored as an empty face.
  if (auto v = Option(args, "--font")) c.font = SlotText("--font", rt::Trim(*v));
  // Whole-string match: "12" and "12.5" pass; "12.55", ".5", "-1" and "1000" are refused. Compiled
  // once, since it is static.
  static const std::regex millimetres(R"(\d{1,3}(\.\d)?)");
  for (size_t i = 0; i < 4; ++i)
    if (auto v = Option(args, kMargins[i].option)) {
      if (!std::regex_match(*v, millimetres))
        throw UsageError(std::string(kMargins[i].option) + " " + *v +
                         ": millimetres from 0 to 999.9, one decimal at most");
      c.margins[i] = std::stod(*v);
    }
  if (auto v = Option(args, "--line-interval")) {
    // 0 is accepted; Show prints it as 100 %, and the doc renderer takes 0 as 100 as well.
    if (!std::regex_match(*v, std::regex(R"(\d{1,3})")))
      throw UsageError("--line-interval " + *v + ": percent from 0 to 999");
    c.lineInterval = std::stoi(*v);
  }
  if (auto v = Option(args, "--oem")) {
    if (*v != "on" && *v != "off") throw UsageError("--oem is on or off");
    c.oem = *v == "on";
  }
  return c;
}

// The record that the window writes at its first start, before anything
// was chosen: its initial values, the first font of the font list, no
// folder and no printer.
ParamsRecord FirstStartRecord() {
  // Starts from ParamsSetDefaults; when the font list is empty the font slot keeps whatever those
  // defaults put there.
  ParamsRecord rec;
  ParamsSetDefaults(rec);
  const auto fonts = KwGetFontList(nullptr);
  if (!fonts.empty()) PParPutStr(&rec[PAR_FONT], fonts.front());
  rec[PAR_PRINTTOFILE] = 0;
  rec[PAR_OEMCODEPAGE] = 1;
  PParPutStr(&rec[PAR_PRNTYPE], "1");
  return rec;
}

// The printer and folder named on the command line must exist, unless forced.
void CheckNamed(Changes& c, bool force) {
  // A printer the spooler knows is stored in the spooler's spelling. An unknown one is stored as
  // typed only with --force; otherwise the availability check only picks the message, spooler down
  // or no such printer.
  if (c.printer) {
    const std::string known = spool::SpoolerName(*c.printer);
    if (!known.empty()) {
      c.printer = known;  // the spooler's own spelling
    } else if (!force) {
      const bool down = spool::PrinterAvailability(*c.printer) == spool::Availability::SpoolerDown;
      throw CommandFailed(down ? "the spooler does not answer, so the printer " + *c.printer +
                                     " cannot be checked (--force stores it unchecked)"
                               : "the spooler knows no printer named " + *c.printer +
                                     " (lpstat -e lists them; --force stores it all the same)");
    }
  }
  // app::FolderProblem returns an empty text for a usable folder; with --force the folder is not
  // checked at all.
  if (c.folder && !force) {
    const std::string problem = app::FolderProblem(*c.folder);
    if (!problem.empty()) throw CommandFailed(problem + " (--force stores it all the same)");
  }
}

// Only the options given overwrite fields; the rest keep the read record's values, or
// FirstStartRecord's. The magic is written every time, so a file refused as invalid becomes valid
// once --force rewrites it.
void Apply(const Changes& c, ParamsRecord& rec) {
  ParamsPutLong(rec, PAR_MAGIC, int32_t(kParamsMagic));
  if (c.folder) PParPutStr(&rec[PAR_FOLDER], *c.folder);
  if (c.printer) PParPutStr(&rec[PAR_PRINTER], *c.printer);
  if (c.type) PParPutStr(&rec[PAR_PRNTYPE], *c.type);
  if (c.font) PParPutStr(&rec[PAR_FONT], *c.font);
  for (size_t i = 0; i < 4; ++i)
    if (c.margins[i]) ParamsPutLong(rec, kMargins[i].offset, MarginToRecord(*c.margins[i]));
  if (c.lineInterval) ParamsPutLong(rec, PAR_LINEINTERVAL, *c.lineInterval);
  if (c.oem) rec[PAR_OEMCODEPAGE] = *c.oem ? 1 : 0;
  // The window never sets the font size and always writes 0.
  ParamsPutLong(rec, PAR_FONTSIZE, 0);
}

// A file that root makes in someone else's folder goes to the folder's
// owner, so the service user that owns the work folder can save it again.
void GiveToFolderOwner(const std::string& path) {
  struct stat folder;
  // Does nothing unless running as root, the work folder can be stat'ed and it is not owned by
  // root.
  if (geteuid() != 0 || stat(rt::WorkDir().c_str(), &folder) != 0 || folder.st_uid == 0) return;
  // A failed chown is only reported on standard error; the written file stays and the command goes
  // on.
  if (chown(path.c_str(), folder.st_uid, folder.st_gid) != 0)
    std::fprintf(stderr, "rivodiva-toolkit: %s stays root's: %s\n", path.c_str(),
                 rt::FileErrorText(errno).c_str());
}

// An empty printer shows as "none"; UnknownPrinter, and any availability not handled in the
// switch, reach the text after it.
std::string PrinterState(const std::string& printer) {
  if (printer.empty()) return "none";
  switch (spool::PrinterAvailability(printer)) {
    case spool::Availability::Ready:
      return printer + " (known to the spooler)";
    case spool::Availability::NotAccepting:
      return printer + " (known to the spooler, not accepting jobs now)";
    case spool::Availability::SpoolerDown:
      return printer + " (not checked: the spooler does not answer)";
    case spool::Availability::UnknownPrinter:
      break;
  }
  return printer + " (the spooler knows no such printer)";
}

std::string FolderState(const std::string& folder) {
  if (folder.empty()) return "none";
  // rt::FolderProblem gives an error number, 0 meaning usable, which FileErrorText turns into
  // text.
  const int error = rt::FolderProblem(folder);
  return folder + (error == 0 ? " (usable)" : " (cannot be used: " + rt::FileErrorText(error) + ")");
}

void Show(const std::string& path, const ParamsRecord& rec) {
  const std::string type = PParGetStr(&rec[PAR_PRNTYPE]);
  const double left = MarginFromRecord(ParamsGetLong(rec, PAR_LEFT));
  const int32_t lineInterval = ParamsGetLong(rec, PAR_LINEINTERVAL);
  std::printf("Settings file: %s\n", path.c_str());
  std::printf("Job folder: %s\n", FolderState(PParGetStr(&rec[PAR_FOLDER])).c_str());
  std::printf("Printer: %s\n", PrinterState(PParGetStr(&rec[PAR_PRINTER])).c_str());
  std::printf(
      "Printer type: %s (%s)\n", type.c_str(),
      type == "2" ? "raw: the job's bytes go to the printer unchanged" : "page printing of text jobs");
  std::printf("Font: %s\n", PParGetStr(&rec[PAR_FONT]).c_str());
  for (const Margin& m : kMargins) {
    const double mm = MarginFromRecord(ParamsGetLong(rec, m.offset));
    std::printf("%s: %.1f mm", m.label, mm);
    // The left margin is truncated to whole millimetres: 1.0 to 1.9 mm give text jobs a
    // one-character margin, while 0.5 or 2.0 mm give two characters.
    if (m.offset == PAR_LEFT)
      std::printf(" (text jobs: %s)", int(left) == 1 ? "1 character" : "2 characters");
    std::printf("\n");
  }
  std::printf("Line interval: %d %%\n", lineInterval == 0 ? 100 : int(lineInterval));
  std::printf("OEM code page: %s\n", rec[PAR_OEMCODEPAGE] ? "on" : "off");
  std::printf("Print to file: %s\n", rec[PAR_PRINTTOFILE] ? "on" : "off");
}

// Flow: take --force and the changes, refuse leftover arguments, read the file, write it if
// anything changes, show the record, then check it as a service would.
int SettingsCommand(std::vector<std::string> args) {
  const bool force = TakeFlag(args, "--force");
  Changes changes = ParseChanges(args);
  RejectUnknownOptions(args);
  if (!args.empty()) throw UsageError("settings takes options only, not " + args[0]);
  const std::string path = ParamsFilePath();
  ParamsRecord rec;
  const ParamsRead read = ReadParamsFile(path, rec);
  if (read == ParamsRead::OpenFailed)
    throw CommandFailed("cannot read " + path + ": " + rt::FileErrorText(errno));
  // An invalid file is replaced only when there are changes and --force; --force alone, with
  // nothing to change, still fails here.
  if (read == ParamsRead::Invalid && (!changes.Any() || !force))
    throw CommandFailed(path +
                        " is not a settings file (wrong magic number); new settings with --force replace it");
  if (!changes.Any()) {
    if (read == ParamsRead::Missing)
      throw CommandFailed("no settings file " + path +
                          "; write one with: rivodiva-toolkit settings --folder DIR --printer NAME");
  } else {
    CheckNamed(changes, force);
    // A missing file, or an invalid one being replaced, starts from the first-start record, so
    // nothing of the invalid file's contents is kept.
    if (read != ParamsRead::Ok) rec = FirstStartRecord();
    Apply(changes, rec);
    if (!WriteParamsFile(path, rec))
      throw CommandFailed("cannot write " + path + ": " + rt::FileErrorText(errno));
    // Only a newly created file is handed to the folder's owner; a replaced invalid file is not.
    if (read == ParamsRead::Missing) GiveToFolderOwner(path);
    std::printf("Written: %s\n", path.c_str());
  }
  // Shows the record in memory, changes included, as just written.
  Show(path, rec);
  ParamsRecord check;
  const std::string problem = app::ServiceSettingsProblem(path, check);
  if (problem.empty()) return kDone;
  std::fprintf(stderr, "rivodiva-toolkit: a service would not start on these settings: %s\n",
               problem.c_str());
  // A service problem fails only a show-only run; after a write the warning is printed but the
  // command still ends with kDone.
  return changes.Any() ? kDone : kFailed;
}

Registration reg{
    {"settings",
     "[--folder DIR] [--printer NAME] [--type 1|2] [--font FACE] [--top MM] [--left MM] [--bottom MM] "
     "[--right MM] [--line-interval PERCENT] [--oem on|off] [--force]",
     "shows the settings file of the current folder, or changes it as the window does",
     [](std::vector<std::string> args) { return SettingsCommand(std::move(args)); },
     "Shows the settings file KWVAROZE.CFG of the current folder (the server's work folder), one\n"
     "setting a line, with whether the printer exists and the job folder is usable; exit code 1\n"
     "when a service could not start on it. Options change the file, written as the window\n"
     "writes it (missing settings take the window's first values):\n"
     "  --folder DIR            the job folder the server takes U*.PRN jobs from\n"
     "  --printer NAME          the printer (a spooler queue, or KWPRINT-FILE)\n"
     "  --type 1|2              1 page printing of text jobs, 2 raw (bytes unchanged)\n"
     "  --font FACE             font face of the page renderer\n"
     "  --top/--left/--bottom/--right MM\n"
     "                          margins in millimetres (one decimal); a left margin of 1\n"
     "                          gives text jobs a margin of one character, any other two\n"
     "  --line-interval PERCENT line interval of the page renderer\n"
     "  --oem on|off            job text in the OEM code page (CP852)\n"
     "  --force                 store a printer the spooler does not know or a folder that\n"
     "                          cannot be used, or replace a file that is no settings file"}};

}  // namespace
}  // namespace toolkit
