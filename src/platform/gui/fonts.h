// Fonts of dialogs and controls by the family names the program uses
// ("MS Shell Dlg", "Arial", "Microsoft Sans Serif", "Courier New"), mapped to
// metric-compatible installed fonts.
#pragma once
#include <QFont>
#include <string>
#include <vector>

namespace gui {

void InstallFontSubstitutes();  // idempotent

// Leaves font files in the Type 1 format out of the font system for this
// process: their outlines cannot go into the PDFs the program writes (it
// embeds TrueType and OpenType faces), and the same faces mostly come as
// OpenType files too, which are then taken instead. To be called before the
// application object is made, which starts the font system; false (and
// nothing changed) when the font configuration cannot be read.
bool UseEmbeddableFontFiles();
QFont MakeFont(const std::string& face, int points, bool bold = false, bool italic = false);

// The face names of the installed fonts, each once, in the font system's
// order. A family that several foundries provide is listed by its face name
// alone ("C059", not "C059 [UKWN]").
std::vector<std::string> InstalledFaces();

// A family name as the font system lists it, without its foundry tag.
std::string FaceOfFamily(const std::string& family);

}  // namespace gui
