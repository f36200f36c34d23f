/*
 * Sets up the program's fonts: a fontconfig configuration that rejects Type 1 files, Qt
 * substitutions for the face names the program asks for, font construction that installs those
 * substitutions first, and a list of installed faces with foundry tags removed.
 * UseEmbeddableFontFiles has to run before the font system starts, while the substitutions are
 * installed on the first MakeFont call or on any direct call.
 */
#include "fonts.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QStringList>
#include <set>

namespace gui {

bool UseEmbeddableFontFiles() {
  static const char kRejectType1[] =
      "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\"><fontconfig>"
      "<selectfont><rejectfont><pattern><patelt name=\"fontformat\"><string>Type 1</string></patelt>"
      "</pattern></rejectfont></selectfont></fontconfig>";
  // The machine's configuration with one rule more, built as the font
  // system would build it at its start.
  FcConfig* config = FcInitLoadConfig();
  if (!config) return false;
  // The chain stops at the first step that fails, so a rule that does not parse or fonts that
  // cannot be built never reach FcConfigSetCurrent and leave the current configuration as it was.
  const bool ok =
      FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kRejectType1), FcFalse) &&
      FcConfigBuildFonts(config) && FcConfigSetCurrent(config);
  FcConfigDestroy(config);  // the font system keeps its own reference
  return ok;
}

void InstallFontSubstitutes() {
  // The static flag makes every call after the first return at once.
  static bool done = false;
  if (done) return;
  done = true;
  // Each list is tried in order when the requested family is not installed, so a dialog font falls
  // back to Liberation Sans first.
  QFont::insertSubstitutions("MS Shell Dlg", QStringList{"Liberation Sans", "Arial", "DejaVu Sans"});
  QFont::insertSubstitutions("MS Shell Dlg 2", QStringList{"Liberation Sans", "Arial", "DejaVu Sans"});
  QFont::insertSubstitutions("Microsoft Sans Serif", QStringList{"Liberation Sans", "Arial", "DejaVu Sans"});
  QFont::insertSubstitutions("Arial", QStringList{"Liberation Sans", "DejaVu Sans"});
  QFont::insertSubstitutions("Courier New", QStringList{"Liberation Mono", "DejaVu Sans Mono"});
  QFont::insertSubstitutions("MS Sans Serif", QStringList{"Liberation Sans", "Arial", "DejaVu Sans"});
  QFont::insertSubstitutions("MS LineDraw", QStringList{"Liberation Mono", "DejaVu Sans Mono"});
}

QFont MakeFont(const std::string& face, int points, bool bold, bool italic) {
  InstallFontSubstitutes();
  QFont f(QString::fromStdString(face), points, bold ? QFont::Bold : QFont::Normal, italic);
  return f;
}

// For "C059 [UKWN]" the last " [" is at index 4 and the first ']' after it is the last character,
// so the result is "C059"; a name whose first ']' after the last " [" is not the final character
// comes back unchanged.
std::string FaceOfFamily(const std::string& family) {
  // Qt names a family "Face [Foundry]" when more than one foundry has it.
  if (family.size() > 3 && family.back() == ']') {
    size_t open = family.rfind(" [");
    if (open != std::string::npos && family.find(']', open) == family.size() - 1)
      return family.substr(0, open);
  }
  return family;
}

std::vector<std::string> InstalledFaces() {
  std::vector<std::string> faces;
  std::set<std::string> seen;
  for (const QString& family : QFontDatabase::families()) {
    std::string face = FaceOfFamily(family.toStdString());
    // Only the first family that yields a face is kept, so the result keeps Qt's order with each
    // face listed once.
    if (seen.insert(face).second) faces.push_back(face);
  }
  return faces;
}

}  // namespace gui
