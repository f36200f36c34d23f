#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace gui {

bool LoadQtTranslations() {
  if (!QCoreApplication::instance()) return false;
  // Lives as long as the application; loaded once.
  static QTranslator* translator = nullptr;
  if (translator) return true;
  auto* loaded = new QTranslator(QCoreApplication::instance());
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // "qt_hu" gathers the catalogues of the Qt modules; "qtbase_hu" alone
  // holds the dialogs' and buttons' texts.
  if (!loaded->load("qt_hu", folder) && !loaded->load("qtbase_hu", folder)) {
    delete loaded;
    return false;
  }
  QCoreApplication::installTranslator(loaded);
  translator = loaded;
  return true;
}

}  // namespace gui
