// A main window over a fresh installation folder, with the scripted platform.
#pragma once

#include "platform/Codec.h"
#include "store/DocList.h"
#include "tests/support/TestPlatform.h"
#include "ui/Main.h"
#include "ui/UpDown.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace uitest {

// Code page 932 bytes of a UTF-8 literal.
std::string Sjis(const char* utf8);

// The child of root with this objectName; the test fails when there is none.
template <typename T> T* FindIn(const QObject& root, const char* objectName) {
    T* found = root.findChild<T*>(QString::fromLatin1(objectName));
    EXPECT_NE(found, nullptr) << objectName;
    return found;
}

struct Reg {
    std::string fileName, folder, docType, memo; // UTF-8; converted when written
};

class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Path of a file in the installation folder.
    std::string PathOf(const std::string& name) const;
    // A list file holding these registrations in slots 0.., numbered 1.., exactly 8100 bytes.
    void WriteList(const std::string& name, const std::vector<Reg>& regs);
    void WriteFile(const std::string& name, const std::string& bytes);
    std::string ReadFile(const std::string& name) const;
    bool Exists(const std::string& name) const;
    // The image a list file would hold for these registrations.
    static store::TDocList ListOf(const std::vector<Reg>& regs);
    // The same image as the 8100 bytes of a list file.
    static std::string Image(const std::vector<Reg>& regs);
    // Shutter.wav in the installation folder (any bytes serve the test double).
    void PutShutter();

    // Creates the main window, runs start-up under the exception guard and shows it,
    // waiting until it is on the screen.
    TfrmMain& Start(bool show = true);
    // Waits until the main window has the keyboard focus; false when it never comes.
    bool Activate();

    template <typename T> T* Find(const char* objectName) const {
        return FindIn<T>(*main, objectName);
    }
    void Trigger(const char* actionName);
    // Types reg into the entry panel's file name, folder, type and description.
    void FillEntry(const Reg& reg);
    QString Total() const; // text of the status bar's third panel
    // The message texts recorded so far, and forgetting them.
    QStringList Texts() const { return platform.Texts(); }
    void ClearMessages() { platform.messages.clear(); }

    // What became of the modal dialog that a command showed.
    struct ModalRun {
        bool shown = false;
        int result = -1; // the dialog's result; -1 when none was shown
    };
    // What happens to a dialog that the answer leaves open.
    enum class LeftOpen {
        Fails,   // the test fails and the dialog ends with result 0
        Cancels, // the dialog is cancelled, as its close box would
    };
    // Runs command; the first modal dialog it shows gets answer. Without an answer no
    // dialog may come: one that does is cancelled and the test fails. Either way, no
    // dialog is left open or alive afterwards.
    ModalRun RunModal(const std::function<void()>& command,
                      const std::function<void(QDialog*)>& answer,
                      LeftOpen leftOpen = LeftOpen::Fails);
    ModalRun RunModal(const char* actionName, const std::function<void(QDialog*)>& answer,
                      LeftOpen leftOpen = LeftOpen::Fails);

    platform::TestPlatform platform;
    std::string dir; // the installation folder, a fresh temporary folder
    std::unique_ptr<TfrmMain> main;
};

} // namespace uitest

namespace uitest {

// What the entry panel shows: its number, then file name, folder, type and description.
QStringList EntryPanel(const TfrmMain& main);
// The same for registration reg shown under number.
QStringList EntryPanel(int number, const Reg& reg);
// Forgets what the platform recorded, for a case that starts the window again.
void ForgetRecords(platform::TestPlatform& platform);
// count numbered registrations: 資料1.doc in /文書/1, and so on.
std::vector<Reg> Regs(int count);
// Clicks the button of that objectName inside dialog.
void Click(QDialog* dialog, const char* button);
// An answer for the save dialog: types name over what it shows and clicks OK.
std::function<void(QDialog*)> SaveUnder(const char* name);
// Whether the window system, not the program, decides where windows go (Wayland): there
// a dialog is placed by the compositor over the window it is transient for.
bool CompositorPlacesWindows();
// A window of owner opens over owner (transient for it, so it stays above it) and, where
// the program places windows, with its frame's top-left corner at topLeft (given the
// frame's size, once the window manager has framed it) and inside the work area.
void ExpectOpensOver(const QWidget& window, const QWidget& owner,
                     const std::function<QPoint(QSize frame)>& topLeft);
void ExpectOpensOver(const QWidget& window, const QWidget& owner, QPoint topLeft);
// The window's frame once the window manager has framed it (at once without one), and
// once it stands at expected if it comes there within a moment.
QRect SettledFrame(const QWidget& window, std::optional<QPoint> expected = std::nullopt);
// Moves a shown window's frame to topLeft, as a user's drag would leave it, and returns
// the frame once it stands there (where the program places windows).
QRect MoveFrame(QWidget& window, QPoint topLeft);
// A window beside the main window (find, help) lies in the work area, clear of the
// main window's rows in sight wherever the work area has room for it on a side (where
// the program places windows).
void ExpectClearOfTheRows(const QWidget& window, const QWidget& main);
// The objectName of the menu that a right-click on the control brings up; empty for
// none, "(unnamed)" for a menu of Qt's own.
QString MenuShownBy(QWidget* control);

} // namespace uitest
