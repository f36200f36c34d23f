#include "fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <set>

namespace gui {

void InstallFontSubstitutes() {
  static bool done = false;
  if (done) return;
  done = true;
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
    if (seen.insert(face).second) faces.push_back(face);
  }
  return faces;
}

}  // namespace gui
