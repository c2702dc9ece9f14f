// Everything the windows need from the desktop, behind one seam: the real one
// talks to Qt, the test double records and answers from a script.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

class QWidget;

namespace platform {

enum class Answer { Ok, Cancel };

// OpenSound's error when there is nothing to play on: no sound server, or one that
// refuses or dropped the stream. what() says why. Any other error of OpenSound is
// the file's.
class SoundUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a start from a launcher hands over for the window it brings forward.
struct Launch {
    QString startupId;       // DESKTOP_STARTUP_ID, X11's startup notification
    QString activationToken; // XDG_ACTIVATION_TOKEN, Wayland's activation
};

class Platform {
public:
    virtual ~Platform() = default;

    // Plain message box: caption "Papyrell", one OK button, its top-left corner at topLeft.
    virtual void ShowMessage(QWidget* owner, const QString& text, QPoint topLeft) = 0;
    // The same box centred on the screen (the settings dialog's messages).
    virtual void ShowMessageCentered(QWidget* owner, const QString& text) = 0;
    // Confirmation box: caption "確認", OK and "キャンセル"; closing it answers Cancel.
    virtual Answer Confirm(QWidget* owner, const QString& text, QPoint topLeft) = 0;
    // The exception report: critical box, caption "Papyrell", OK.
    virtual void ShowError(QWidget* owner, const QString& text) = 0;

    // File-open dialog; an empty string when cancelled. Remembers the last chosen path.
    virtual QString ChooseFile(QWidget* owner, const QString& initialDir) = 0;
    // Folder dialog, the desktop's own where it has one; an empty string when cancelled.
    virtual QString ChooseFolder(QWidget* owner, const QString& initialDir) = 0;
    // The desktop's save dialog, which asks itself before an existing file is replaced.
    // It starts at proposedPath and offers the filters in order, filter selected; the path
    // is empty when cancelled, and filter is the index of the one chosen.
    struct SaveChoice {
        QString path;
        int filter = 0;
    };
    virtual SaveChoice ChooseSaveFile(QWidget* owner, const QString& title,
                                      const QString& proposedPath, const QStringList& filters,
                                      int filter) = 0;
    // Question box like Confirm with these buttons and "キャンセル" after them: the index
    // of the button chosen, -1 for キャンセル or the close box.
    virtual int Choose(QWidget* owner, const QString& text, const QStringList& buttons,
                       QPoint topLeft) = 0;

    // A long task on the UI thread: a busy box with "キャンセル", shown only when the
    // task takes more than a moment, until the object ends.
    class Busy {
    public:
        virtual ~Busy() = default;
        // Lets the window breathe; false once the user cancelled.
        virtual bool Continue() = 0;
    };
    virtual std::unique_ptr<Busy> StartBusy(QWidget* owner, const QString& text) = 0;

    // Opens the wave file synchronously: throws SoundUnavailable when there is no
    // output device, std::runtime_error (the media-device error) when the file cannot
    // be played. A sound that still plays is stopped first.
    virtual void OpenSound(const QString& path) = 0;
    // Starts the opened sound and returns at once.
    virtual void PlaySound() = 0;

    // The shell's "open": the user's associated application, for the local file at this
    // file-system path (bytes as the file system holds them). Returns at once; failed
    // runs later, while owner exists, when the desktop could not open the document, with
    // what xdg-open said of it.
    virtual void ShellOpen(QWidget* owner, const std::string& path,
                           std::function<void(const QString& said)> failed) = 0;

    // The help window with contents and index, opened beside owner and clear of keepFree
    // (a part of owner, on the screen) where there is room; QuitHelp closes it if open.
    virtual void ShowHelp(QWidget* owner, const QRect& keepFree, const QString& helpFile) = 0;
    virtual void QuitHelp() = 0;

    // Brings the application's main window to the front; with a launch, as the window
    // of that start, which the desktop then counts as started.
    virtual void BringToFront(QWidget* window, const Launch& launch) = 0;
    void BringToFront(QWidget* window) { BringToFront(window, Launch{}); }

    // The main window's first frame is on the screen: what it did not need is made now,
    // in the moment before the user can act. Throws SoundUnavailable as OpenSound does
    // when the start's held sound finds no server.
    virtual void FirstFrameShown() = 0;

    // Where the lists and Config.pwk live: the executable's own folder in a portable
    // install, $XDG_DATA_HOME/papyrell (made on first use) in a system one.
    virtual QString DataDir() = 0;
    // Where Shutter.wav and the help are read from.
    virtual QString ResourceDir() = 0;
    // Where the document dialog opens before the user has chosen a document: the data
    // folder in a portable install, the user's documents folder in a system one.
    virtual QString DocumentDir() = 0;
};

// Thrown by a command that has told the user why it stops: the guard shows nothing more.
struct CommandStopped {};

// Runs one command: a std::exception (or anything else) never leaves it; it is
// shown as the exception report instead.
void Guard(Platform& platform, QWidget* owner, const std::function<void()>& command);

// For the program's own start, `holdSoundsUntilFirstFrame`: a sound opened and played
// before FirstFrameShown is read and checked at once, but goes to the sound server only
// then, and a missing server is reported then.
std::unique_ptr<Platform> CreateQtPlatform(bool holdSoundsUntilFirstFrame = false);

} // namespace platform
