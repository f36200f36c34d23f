// Qt's own texts (file and print dialogs, standard buttons) in Hungarian,
// the language of the program's interface.
#pragma once

namespace gui {

// Installs Qt's Hungarian translations on the running application (call it
// once, after the application object exists). False when they are not
// installed; Qt's texts then stay English.
bool LoadQtTranslations();

}  // namespace gui
