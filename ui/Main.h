// The main window: layout, start-up, rows view, entry panel and the commands.
#pragma once

#include "ui/MainState.h"

#include <QColor>
#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QFocusFrame;
class QFrame;
class QKeyEvent;
class QLineEdit;
class Shutter;

namespace platform {
class Platform;
}
namespace store {
struct MovedDoc;
}
namespace Ui {
class TfrmMain;
}

class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    static inline const QColor SelectedColor{0, 0, 255};

    explicit TfrmMain(platform::Platform& platform, QWidget* parent = nullptr);
    ~TfrmMain() override;

    platform::Platform& Platform() const { return platform_; }

    // Controls of the form, reached by the dialogs and the tests.
    Ui::TfrmMain* ui;
    TMainState State;
    int FRowCount = 0;
    QVector<QFrame*> RowPanels;
    QVector<QLineEdit*> RowNoEdits;
    QVector<QLineEdit*> RowFilenameEdits;
    QVector<QLineEdit*> RowTypeEdits;
    QVector<QLineEdit*> RowMemoEdits;

    // Start-up; the entry calls it once, before the window is shown.
    void FormCreate();
    void FormShow();
    bool DropsAccepted() const { return dropsAccepted_; }

    // Messages and questions at the main window's usual place (Left + 62, Top + 42).
    QPoint MessagePoint() const;
    void Message(const QString& text);
    bool Ask(const QString& text);
    // Runs a command under the exception guard, as every action and button does.
    void RunGuarded(void (TfrmMain::*handler)());

    // Shared operations of the main window.
    void ShowDocTotal();
    void ClearEntryFields();
    void ResetEntryPanel();
    // False when the slot cannot be shown (numbers outside the list, from foreign files).
    bool ShowDocInEntry(const store::TDocList& list, int number);
    void BuildDocRows(const store::TDocList& list, int count);
    void FreeDocRows(int count);
    // Opens the document with the desktop; when the marked row's document is missing,
    // offers to look for it elsewhere and to revise the registrations found moved.
    void OpenDocument(const QString& path);
    // The colour that marks the selected row: SelectedColor, or the desktop's own on a dark one.
    QColor SelectionColour() const { return selectionColour_; }
    // Lets the content scroll where the window would not fit into the screen's free area.
    void FitToScreen(const QRect& available);
    // Sets the number of the entry panel as a command does (the change test applies).
    void SetDocNoPosition(int value);
    int DocNoPosition() const;

    // The entry panel's texts, encoded for the store; a text that code page 932
    // cannot hold is reported with a message naming the field, and nothing is returned.
    struct EntryTexts {
        std::string fileName, folder, docType, memo;
    };
    std::optional<EntryTexts> EntryTextsForStore();
    // The list-name box's text and the current name, compared byte for byte.
    bool ListNameBoxShowsCurrent() const;
    void SetListNameText(const std::string& name);
    std::string ListNameText() const;
    // A file exists at InstallDir + "/" + name (false for folders and refused names).
    bool ListFileExists(const std::string& name) const;

    // The list-name helpers of ui/ListNames, under the names the window has always had.
    static void AppendComboItem(QComboBox* box, const QString& text);
    static bool ListNameLess(const QString& a, const QString& b);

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

    bool updDocNoChangingEx(int newValue, int direction); // direction: 0 none, 1 up, 2 down
    void updDocNoClick();
    void btnDocSelectClick();
    void WMDropFiles(const QStringList& paths);
    void RowClick(QLineEdit* sender);
    void RowDblClick(QFrame* sender);
    void cmbListNameSelect();
    void cmbListNameChange();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void SetupForm();
    void ConnectActions();
    void AddOrRevise(bool adding, bool mayHandOver);
    // Runs the change and write of a command; when it throws, the window and its state
    // go back to what they were before it, and the error goes on to the guard.
    void UndoIfWriteFails(const std::function<void()>& change);
    void ShowShield(const QString& caption);
    void ScrollRowsToEnd();
    QFrame* RowPanelOf(QObject* field) const;
    int SelectedRow() const;
    bool RowKeyPress(const QKeyEvent& key);
    void ApplyTheme();
    bool TakeEntryPath(const QString& path);
    void LoadCurrentList();
    void SaveUnderNewName(bool asNew);
    int MarkedSlotWithPath(const QString& path) const;
    void LookForMovedDoc(int slot, const QString& missing);
    // Writes the new folders once, as a revise does; false when refused or not written.
    bool ReviseFolders(const std::vector<store::MovedDoc>& moved);

    platform::Platform& platform_;
    std::unique_ptr<Shutter> shutter_;
    bool dropsAccepted_ = false;
    bool helpShown_ = false;
    bool shown_ = false;
    bool lookingForMovedDoc_ = false;
    QColor selectionColour_ = SelectedColor;
    QColor missingColour_;
    QFocusFrame* listFocus_ = nullptr;
};
