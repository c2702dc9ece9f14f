/*
 * Installs Qt's translation, builds Qt's own file dialog and gathers the texts of its labels and
 * buttons. Each gathered text must differ from a list of known English ones and contain a Japanese
 * character.
 */
#include "platform/Translation.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

bool IsJapanese(const QString& text) {
    // One character from U+3000 up is enough, so a Japanese text with a Latin shortcut such as
    // "(&O)" still counts.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x3000; });
}

// Qt's own file dialog (the one used where the desktop offers none) as the user meets it.
TEST(QtTranslation, TheFileDialogSpeaksJapanese) {
    const auto translation = platform::InstallQtTranslation();
    ASSERT_NE(translation, nullptr) << "Qt's Japanese translation (qt6-translations-l10n)";
    QFileDialog dialog;
    // A native dialog would leave no Qt labels or buttons to look through.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);

    const QStringList english{
        "Look in:", "File &name:", "Files of type:", "&Open", "Open", "Cancel"};
    QStringList shown;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            shown << label->text();
    const auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    for (const QAbstractButton* button : buttons->buttons())
        shown << button->text();
    // With nothing gathered, the loop below would pass without checking a text.
    ASSERT_GE(shown.size(), 4) << shown.join(u'|').toStdString();
    for (const QString& text : shown) {
        EXPECT_FALSE(english.contains(text)) << text.toStdString();
        EXPECT_TRUE(IsJapanese(text)) << text.toStdString();
    }
}

} // namespace
