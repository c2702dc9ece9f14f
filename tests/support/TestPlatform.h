// The scripted platform of the UI tests: records every message, answers questions
// and file dialogs from a script, and can make the sound device fail.
#pragma once

#include "platform/Platform.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace platform {

class TestPlatform : public Platform {
public:
    enum class Kind { Message, Centered, Confirm, Error, Choice };
    struct Record {
        Kind kind;
        QString text;
        QPoint topLeft; // unset for centred messages and errors
    };

    std::vector<Record> messages;
    // Answers for Confirm, used front first; an unscripted question answers Cancel.
    std::deque<Answer> answers;
    // Paths the file dialog returns, front first; an empty string cancels.
    std::deque<QString> chosenFiles;
    std::vector<QString> fileDialogFolders;
    // Folders the folder dialog returns, front first; an empty string cancels.
    std::deque<QString> chosenFolders;
    std::vector<QString> folderDialogFolders;
    // What the save dialog returns, front first; an unscripted one cancels. Each dialog
    // shown is recorded with its title, proposed path, filters and the filter selected.
    std::deque<SaveChoice> savedFiles;
    struct SaveDialog {
        QString title, proposedPath;
        QStringList filters;
        int filter = 0;
    };
    std::vector<SaveDialog> saveDialogs;
    // Answers for Choose (button index, -1 キャンセル), front first; unscripted is -1.
    std::deque<int> choices;
    std::vector<QStringList> choiceButtons;
    // Busy boxes started, calls to Continue, and the call that answers "cancelled"
    // (1 the first; 0 never).
    std::vector<QString> busyTexts;
    int busyContinues = 0;
    int busyCancelAt = 0;
    // Runs inside every Continue, as the events a busy box lets through would.
    std::function<void()> onBusy;
    // Runs inside every message or question, e.g. to look at the window meanwhile.
    std::function<void(const Record&)> onMessage;

    // No sound server: OpenSound throws SoundUnavailable with this reason.
    static constexpr const char* kSoundUnavailable = "音声出力デバイスがありません (test)";
    bool soundFails = false;
    // A sound file that cannot be played: OpenSound throws the media-device error.
    bool soundFileFails = false;
    // The start's sound, held for the first frame, finds no server then.
    bool firstFrameSoundFails = false;
    std::vector<QString> soundOpens;
    int soundPlays = 0;
    std::vector<QString> shellOpens;         // as text, invalid UTF-8 shown as U+FFFD
    std::vector<std::string> shellOpenPaths; // the bytes handed over
    // Every shell open is recorded, then reported as failed at once.
    bool shellOpenFails = false;
    QString shellOpenSays = QStringLiteral("xdg-open: no method available for opening the file");
    std::vector<QString> helpShown;
    int helpQuits = 0;
    int broughtToFront = 0;
    std::vector<Launch> launches;
    int firstFramesShown = 0;
    // The data folder; the resource folder is the same one unless resourceDir is set,
    // and so is the document dialog's first folder unless documentDir is.
    QString executableDir;
    QString resourceDir;
    QString documentDir;

    // Texts of all records, in order.
    QStringList Texts() const;
    const Record& Last() const { return messages.back(); }

    void ShowMessage(QWidget* owner, const QString& text, QPoint topLeft) override;
    void ShowMessageCentered(QWidget* owner, const QString& text) override;
    Answer Confirm(QWidget* owner, const QString& text, QPoint topLeft) override;
    void ShowError(QWidget* owner, const QString& text) override;
    QString ChooseFile(QWidget* owner, const QString& initialDir) override;
    QString ChooseFolder(QWidget* owner, const QString& initialDir) override;
    SaveChoice ChooseSaveFile(QWidget* owner, const QString& title, const QString& proposedPath,
                              const QStringList& filters, int filter) override;
    int Choose(QWidget* owner, const QString& text, const QStringList& buttons,
               QPoint topLeft) override;
    std::unique_ptr<Busy> StartBusy(QWidget* owner, const QString& text) override;
    void OpenSound(const QString& path) override;
    void PlaySound() override;
    void ShellOpen(QWidget* owner, const std::string& path,
                   std::function<void(const QString&)> failed) override;
    void ShowHelp(QWidget* owner, const QRect& keepFree, const QString& helpFile) override;
    void QuitHelp() override;
    using Platform::BringToFront;
    void BringToFront(QWidget* window, const Launch& launch) override;
    void FirstFrameShown() override {
        ++firstFramesShown;
        if (firstFrameSoundFails)
            throw SoundUnavailable(kSoundUnavailable);
    }
    QString DataDir() override { return executableDir; }
    QString ResourceDir() override { return resourceDir.isEmpty() ? executableDir : resourceDir; }
    QString DocumentDir() override { return documentDir.isEmpty() ? executableDir : documentDir; }

private:
    void Add(Kind kind, const QString& text, QPoint topLeft);
};

} // namespace platform
