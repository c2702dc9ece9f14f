// The main window: the handlers of its commands and events, the rows and their count.
#pragma once

#include "ui/EntryTexts.h"
#include "ui/MainState.h"
#include "ui/Theme.h"

#include <QColor>
#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFrame;
class TFileDrops;
class TLaterWork;
class QLabel;
class QLineEdit;
class TShutter;

namespace platform {
class Platform;
}
namespace store {
struct MovedDoc;
struct SearchHit;
} // namespace store
namespace Ui {
class TfrmMain;
}

class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    static inline const QColor SelectedColor = kSelectedColour;

    explicit TfrmMain(platform::Platform& platform, QWidget* parent = nullptr);
    ~TfrmMain() override;

    platform::Platform& Platform() const { return platform_; }

    TMainState State;
    int FRowCount = 0;
    QVector<QFrame*> RowPanels;
    QVector<QLineEdit*> RowNoEdits;
    QVector<QLineEdit*> RowFilenameEdits;
    QVector<QLineEdit*> RowTypeEdits;
    QVector<QLineEdit*> RowMemoEdits;

    // Start-up; the entry calls it once, before the window is shown.
    void FormCreate();
    // The program's own start, before FormCreate: the rows out of sight wait for
    // FirstFrameShown, which the entry calls once the window's first frame is on the screen.
    void HoldUntilFirstFrame();
    void FirstFrameShown();
    // The first showing puts the frame at the work area's top-left corner first.
    void setVisible(bool visible) override;
    bool DropsAccepted() const;

    // Where the main window's messages and questions go (Left + 62, Top + 42).
    QPoint MessagePoint() const;
    // Runs a command under the exception guard, as every action and button does.
    void RunGuarded(void (TfrmMain::*handler)());

    // The colour that marks the selected row: SelectedColor, or the desktop's own on a dark one.
    QColor SelectionColour() const { return colours_.selection; }
    // Lets the content scroll where the window would not fit into the screen's free area.
    void FitToScreen(const QRect& available);
    // Sets the number of the entry panel as a command does (the change test applies).
    void SetDocNoPosition(int value);
    int DocNoPosition() const;

    // Handlers of the form, named as the commands are.
public slots:
    void FileOpen1Execute();
    void FilePrepare1Execute();
    void FileSaveAs1Execute();
    void FileSaveAsOtherName1Execute();
    void FileExit1Execute();
    void ViewNormalSize1Execute();
    void ViewLargeSize1Execute();
    void DataAdd1Execute();
    void DataRevise1Execute();
    void DataListRefresh1Execute();
    void DataNewEntry1Execute();
    void OptionSetup1Execute();
    void HelpContents1Execute();
    void HelpAbout1Execute();
    void PopupDocOpen1Execute();
    void PopupDocDeselect1Execute();
    void PopupDocDelete1Execute();
    void DataFind1Execute();
    void FileExportCsv1Execute();
    // A list file given on the command line or by a later start (an absolute path).
    void OpenGivenFile(const std::string& fsPath);

    bool updDocNoChangingEx(int newValue, int direction); // direction: 0 none, 1 up, 2 down
    void updDocNoClick();
    void btnDocSelectClick();
    void WMDropFiles(const QStringList& paths);
    void RowClick(QLineEdit* sender);
    void RowDblClick(QFrame* sender);
    void cmbListNameSelect();
    void cmbListNameChange();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // The first show: the window's place and the list area's size at the start.
    void FormShow();
    void Message(const QString& text);
    bool Ask(const QString& text);

    // Shared operations of the main window.
    void ShowDocTotal();
    void ResetEntryPanel();
    // False when the slot cannot be shown (numbers outside the list, from foreign files).
    bool ShowDocInEntry(const store::TDocList& list, int number);
    void BuildDocRows(const store::TDocList& list, int count);
    void FreeDocRows(int count);
    // Opens the document with the desktop; when the marked row's document is missing,
    // offers to look for it elsewhere and to revise the registrations found moved.
    void OpenDocument(const std::string& fsPath);

    void ConnectActions();
    void AddOrRevise(bool adding, bool mayHandOver);
    // Runs the change and write of a command; when it throws, the window and its state
    // go back to what they were before it, and the error goes on to the guard.
    // A list that another program changed is read again and shown; one that it made
    // where a save was going is left alone. The command then stops. A write in place
    // whose folder could not be flushed keeps the window on it and says so.
    void UndoIfWriteFails(const std::function<void()>& change);
    [[noreturn]] void ShowOtherWritersList(const std::string& path, bool atOnce);
    void ShowShield(const QString& caption);
    void ScrollRowsToEnd();
    // Rows from..to − 1 of the arrays, made and filled from those slots of list.
    void MakeDocRows(const store::TDocList& list, int from, int to);

    // Where the registration's document is, as the file system names it: its folder and
    // file name joined.
    // The selected row, -1 for none; at most one row is ever selected.
    int SelectedRow() const;
    void ClearSelection();
    void SelectOnly(int row);
    QLabel* TotalPanel() const;

    TEntryTexts EntryTexts() const;
    void ShowEntryTexts(const TEntryTexts& texts);
    // A text that code page 932 cannot hold is reported naming its field; then nothing.
    std::optional<TEntryBytes> EntryBytesForStore();
    // The list-name box's text and the current name, compared byte for byte.
    bool ListNameBoxShowsCurrent() const;
    void SetListNameText(const std::string& name);
    void TakeEntryPath(const QString& path);

    // Reads the list that CurrentListName names into DocList; when that fails, no list is
    // in use and the error goes on.
    void ReadCurrentList(store::Access access);
    void LoadCurrentList();
    // The open command's steps once its dialog has closed with OK: the list that
    // CurrentListName names is read again and shown.
    void OpenChosenList();
    // A result of the find window: its list is switched to as the open dialog switches,
    // then its row is clicked, and double-clicked too when open.
    void ShowFoundDoc(const store::SearchHit& hit, bool open);
    void SaveUnderNewName(bool asNew);
    int MarkedSlotWithPath(const std::string& fsPath) const;
    void LookForMovedDoc(int slot, const QString& missing);
    // Writes the new folders once, as a revise does; false when refused or not written.
    bool ReviseFolders(const std::vector<store::MovedDoc>& moved);

    std::unique_ptr<Ui::TfrmMain> ui;
    platform::Platform& platform_;
    std::unique_ptr<TShutter> shutter_;
    bool helpShown_ = false;
    bool shown_ = false;
    bool lookingForMovedDoc_ = false;
    TMainColours colours_;
    TFileDrops* drops_;
    TLaterWork* later_ = nullptr;
};
