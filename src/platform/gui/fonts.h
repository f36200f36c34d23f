// Fonts of dialogs and controls by the family names the program uses
// ("MS Shell Dlg", "Arial", "Microsoft Sans Serif", "Courier New"), mapped to
// metric-compatible installed fonts.
#pragma once
#include <QFont>
#include <string>
#include <vector>

namespace gui {

void InstallFontSubstitutes();  // idempotent
QFont MakeFont(const std::string& face, int points, bool bold = false, bool italic = false);

// The face names of the installed fonts, each once, in the font system's
// order. A family that several foundries provide is listed by its face name
// alone ("C059", not "C059 [UKWN]").
std::vector<std::string> InstalledFaces();

// A family name as the font system lists it, without its foundry tag.
std::string FaceOfFamily(const std::string& family);

}  // namespace gui
