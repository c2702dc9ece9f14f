/*
 * Stands in for the user and the desktop: each call is recorded in a public field, and questions
 * and dialogs take their reply from the front of a queue the test filled beforehand. An empty
 * queue gives the cancelling reply, so an unexpected question cannot block a test. Messages and
 * questions pass through Add, which also runs the test's hook.
 */
#include "tests/support/TestPlatform.h"

#include <stdexcept>

namespace platform {

QStringList TestPlatform::Texts() const {
    QStringList texts;
    for (const auto& record : messages)
        texts << record.text;
    return texts;
}

void TestPlatform::Add(Kind kind, const QString& text, QPoint topLeft) {
    messages.push_back({kind, text, topLeft});
    // The record is stored first, so the hook already finds it through Last() and Texts().
    if (onMessage)
        onMessage(messages.back());
}

void TestPlatform::ShowMessage(QWidget*, const QString& text, QPoint topLeft) {
    Add(Kind::Message, text, topLeft);
}

void TestPlatform::ShowMessageCentered(QWidget*, const QString& text) {
    Add(Kind::Centered, text, {});
}

Answer TestPlatform::Confirm(QWidget*, const QString& text, QPoint topLeft) {
    // Recorded before the queue is read, so onMessage can still script the answer to this very
    // question.
    Add(Kind::Confirm, text, topLeft);
    if (answers.empty())
        return Answer::Cancel;
    const Answer answer = answers.front();
    answers.pop_front();
    return answer;
}

void TestPlatform::ShowError(QWidget*, const QString& text) { Add(Kind::Error, text, {}); }

QString TestPlatform::ChooseFile(QWidget*, const QString& initialDir) {
    // The starting folder is kept even when the dialog is then cancelled.
    fileDialogFolders.push_back(initialDir);
    if (chosenFiles.empty())
        return {};
    QString path = chosenFiles.front();
    chosenFiles.pop_front();
    return path;
}

QString TestPlatform::ChooseFolder(QWidget*, const QString& initialDir) {
    folderDialogFolders.push_back(initialDir);
    if (chosenFolders.empty())
        return {};
    QString path = chosenFolders.front();
    chosenFolders.pop_front();
    return path;
}

Platform::SaveChoice TestPlatform::ChooseSaveFile(QWidget*, const QString& title,
                                                  const QString& proposedPath,
                                                  const QStringList& filters, int filter) {
    saveDialogs.push_back({title, proposedPath, filters, filter});
    if (savedFiles.empty())
        return {};
    SaveChoice choice = savedFiles.front();
    savedFiles.pop_front();
    return choice;
}

int TestPlatform::Choose(QWidget*, const QString& text, const QStringList& buttons,
                         QPoint topLeft) {
    // Stored ahead of Add so that the hook can look at the buttons of the question being asked.
    choiceButtons.push_back(buttons);
    Add(Kind::Choice, text, topLeft);
    if (choices.empty())
        return -1;
    const int choice = choices.front();
    choices.pop_front();
    return choice;
}

namespace {
class TestBusy final : public Platform::Busy {
public:
    explicit TestBusy(TestPlatform& platform) : platform_(platform) {}
    bool Continue() override {
        // Counted before the hook runs, and across busy boxes, since StartBusy does not reset the
        // count.
        ++platform_.busyContinues;
        if (platform_.onBusy)
            platform_.onBusy();
        // With busyCancelAt 2 the first call returns true, the second and later ones false.
        return platform_.busyCancelAt == 0 || platform_.busyContinues < platform_.busyCancelAt;
    }

private:
    TestPlatform& platform_;
};
} // namespace

std::unique_ptr<Platform::Busy> TestPlatform::StartBusy(QWidget*, const QString& text) {
    busyTexts.push_back(text);
    // The box keeps a reference to this platform, which must outlive it.
    return std::make_unique<TestBusy>(*this);
}

void TestPlatform::OpenSound(const QString& path) {
    // Checked first, so it wins when both flags are set; a failed open is not added to soundOpens.
    if (soundFileFails)
        throw std::runtime_error("サウンドファイル " + path.toStdString() +
                                 " は再生できない形式です.");
    if (soundFails)
        throw SoundUnavailable(kSoundUnavailable);
    soundOpens.push_back(path);
}

void TestPlatform::PlaySound() { ++soundPlays; }
void TestPlatform::ShellOpen(QWidget*, const std::string& path,
                             std::function<void(const QString&)> failed) {
    shellOpens.push_back(QString::fromStdString(path));
    shellOpenPaths.push_back(path);
    // The callback runs before ShellOpen returns, and not at all on success.
    if (shellOpenFails)
        failed(shellOpenSays);
}
void TestPlatform::ShowHelp(QWidget*, const QRect&, const QString& helpFile) {
    helpShown.push_back(helpFile);
}
void TestPlatform::QuitHelp() { ++helpQuits; }
void TestPlatform::BringToFront(QWidget*, const Launch& launch) {
    ++broughtToFront;
    launches.push_back(launch);
}

} // namespace platform
