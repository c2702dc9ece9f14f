// Qt's own dialogs and buttons in Japanese, whatever the user's locale: every text of
// the program is Japanese, and a file dialog in English beside it reads as broken.
#pragma once

#include <QTranslator>
#include <memory>

namespace platform {

// Installs Qt's Japanese translation into the running application; the translator stays
// installed while the returned object lives. Null when the translation is not on this
// machine: Qt then speaks English, and nothing else changes.
std::unique_ptr<QTranslator> InstallQtTranslation();

} // namespace platform
