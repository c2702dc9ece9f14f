/*
 * Runs the main window: State holds one list of registrations, the entry panel shows one of them,
 * and the rows view has a panel for each. A command that changes the list checks its input first,
 * changes State.DocList, saves it and then redraws the rows. The change and the save run together
 * inside UndoIfWriteFails, so that window and file still agree when the write fails. FRowCount
 * says how many rows may be used and is 0 while they are rebuilt. A switch to another list clears
 * the registrations, loads the file named in State and shows the last registration in the panel.
 */
#include "ui/Main.h"

#include "platform/Codec.h"
#include "platform/Placement.h"
#include "platform/Platform.h"
#include "store/Cp932.h"
#include "store/Relocate.h"
#include "ui/About.h"
#include "ui/DocColumns.h"
#include "ui/DocListArea.h"
#include "ui/Export.h"
#include "ui/FileDrops.h"
#include "ui/Find.h"
#include "ui/Import.h"
#include "ui/LaterWork.h"
#include "ui/ListNames.h"
#include "ui/MainForm.h"
#include "ui/MainMessages.h"
#include "ui/Open.h"
#include "ui/Relocation.h"
#include "ui/SaveAs.h"
#include "ui/Setup.h"
#include "ui/Shutter.h"
#include "ui/Window.h"
#include "ui_Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <stdexcept>
#include <utility>

using store::MaxDocs;

namespace {

// A row that waits for the first frame has no panel yet, and is not selected.
bool IsSelected(const QFrame* panel, const QColor& selection) {
    // The colour of the panel is the only record of the selection; no index is kept beside it.
    // Giving a panel this background in any other way would select its row.
    return panel && panel->palette().color(QPalette::Window) == selection;
}

bool IsFile(const QString& path) { return store::FileExists(codec::ToFs(path)); }

// The row array of each column, in the order of the columns.
constexpr QVector<QLineEdit*> TfrmMain::*kRowEdits[] = {
    &TfrmMain::RowNoEdits, &TfrmMain::RowFilenameEdits, &TfrmMain::RowTypeEdits,
    &TfrmMain::RowMemoEdits};
// MakeDocRows uses one index for both kRowEdits and kDocColumns. The count is checked here; the
// order has to be kept the same by hand.
static_assert(std::size(kRowEdits) == kDocColumnCount);

} // namespace

TfrmMain::TfrmMain(platform::Platform& platform, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TfrmMain>()), platform_(platform),
      shutter_(std::make_unique<TShutter>(platform)), drops_(new TFileDrops(*this)) {
    // A static's initialiser runs once per process, however many windows are made. It stands ahead
    // of setupUi, so that the icon and the substitute font are registered before the controls are
    // built.
    static const bool substituted = [] {
        Q_INIT_RESOURCE(papyrell); // the icon, compiled into this static library
        QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
        return true;
    }();
    (void)substituted;
    // Set before the controls exist, so that none of them is laid out twice; the
    // form file cannot give character heights in pixels.
    setFont(FormFont(12));
    // The order matters: setupUi makes the controls, and the steps after it reach into them.
    // ConnectActions also looks up the rows' popup menu by its object name, so that menu must
    // exist by then.
    ui->setupUi(this);
    SetUpMainForm(*this, *ui);
    colours_ = ApplyMainColours(*ui, palette());
    ConnectActions();
}

// Defaulted here because destroying the form needs its complete type, which ui_Main.h brings into
// this file.
TfrmMain::~TfrmMain() = default;

void TfrmMain::ConnectActions() {
    // The up-down control needs an answer from this one, so it is called directly. The click
    // handler returns nothing and can go through RunGuarded.
    ui->updDocNo->OnChangingEx = [this](int newValue, TUpDown::Direction direction) {
        return updDocNoChangingEx(newValue, direction);
    };
    ui->updDocNo->OnClick = [this] { RunGuarded(&TfrmMain::updDocNoClick); };
    ui->edtDocNo->installEventFilter(this);
    const std::pair<QAction*, void (TfrmMain::*)()> commands[] = {
        {ui->FileOpen1, &TfrmMain::FileOpen1Execute},
        {ui->FilePrepare1, &TfrmMain::FilePrepare1Execute},
        {ui->FileSaveAs1, &TfrmMain::FileSaveAs1Execute},
        {ui->FileSaveAsOtherName1, &TfrmMain::FileSaveAsOtherName1Execute},
        {ui->FileExit1, &TfrmMain::FileExit1Execute},
        {ui->ViewNormalSize1, &TfrmMain::ViewNormalSize1Execute},
        {ui->ViewLargeSize1, &TfrmMain::ViewLargeSize1Execute},
        {ui->DataAdd1, &TfrmMain::DataAdd1Execute},
        {ui->DataRevise1, &TfrmMain::DataRevise1Execute},
        {ui->DataListRefresh1, &TfrmMain::DataListRefresh1Execute},
        {ui->DataNewEntry1, &TfrmMain::DataNewEntry1Execute},
        {ui->OptionSetup1, &TfrmMain::OptionSetup1Execute},
        {ui->HelpContents1, &TfrmMain::HelpContents1Execute},
        {ui->HelpAbout1, &TfrmMain::HelpAbout1Execute},
        {ui->PopupDocOpen1, &TfrmMain::PopupDocOpen1Execute},
        {ui->PopupDocDeselect1, &TfrmMain::PopupDocDeselect1Execute},
        {ui->PopupDocDelete1, &TfrmMain::PopupDocDelete1Execute},
        {ui->DataFind1, &TfrmMain::DataFind1Execute},
        {ui->FileExportCsv1, &TfrmMain::FileExportCsv1Execute},
    };
    for (const auto& [action, handler] : commands)
        ConnectHandler(action, &QAction::triggered, this, handler);
    // The two buttons trigger the menu's actions, so that a button and its menu entry run the same
    // handler.
    connect(ui->btnNew, &QPushButton::clicked, ui->DataNewEntry1, &QAction::trigger);
    connect(ui->btnUpdateDisplay, &QPushButton::clicked, ui->DataListRefresh1, &QAction::trigger);
    ConnectHandler(ui->btnDocSelect, &QPushButton::clicked, this, &TfrmMain::btnDocSelectClick);
    // A pick from the list, and the user's own typing; text set by the program runs neither.
    ConnectHandler(ui->cmbListName, &QComboBox::activated, this, &TfrmMain::cmbListNameSelect);
    ConnectHandler(ui->cmbListName->lineEdit(), &QLineEdit::textEdited, this,
                   &TfrmMain::cmbListNameChange);
    ConnectHandler(drops_, &TFileDrops::Dropped, this, &TfrmMain::WMDropFiles);
    // The rows by mouse and by key.
    TDocListArea* rows = ui->sbxDocList;
    // Row count and selection are passed as functions, not as values, since both keep changing
    // after this call.
    rows->SetRows(
        RowPanels, RowFilenameEdits, [this] { return FRowCount; },
        [this] { return SelectedRow(); });
    ConnectHandler(rows, &TDocListArea::RowClicked, this, &TfrmMain::RowClick);
    ConnectHandler(rows, &TDocListArea::RowDoubleClicked, this, &TfrmMain::RowDblClick);
    connect(rows, &TDocListArea::OpenRequested, ui->PopupDocOpen1, &QAction::trigger);
    connect(rows, &TDocListArea::DeleteRequested, ui->PopupDocDelete1, &QAction::trigger);
    QMenu* rowsMenu = findChild<QMenu*>(QStringLiteral("PopupMenu2"));
    // The menu is also the context object of the connection: when it is destroyed the connection
    // goes with it, and the lambda cannot use a dead pointer.
    connect(rows, &TDocListArea::MenuRequested, rowsMenu,
            [rowsMenu](const QPoint& at) { rowsMenu->popup(at); });
}

// ---------------------------------------------------------------- shared operations

void TfrmMain::RunGuarded(void (TfrmMain::*handler)()) {
    RunHandler(this, [this, handler] { (this->*handler)(); });
}

QPoint TfrmMain::MessagePoint() const { return MessagePointOf(*this); }

void TfrmMain::Message(const QString& text) { platform_.ShowMessage(this, text, MessagePoint()); }

bool TfrmMain::Ask(const QString& text) {
    // Any answer other than Ok counts as a refusal.
    return platform_.Confirm(this, text, MessagePoint()) == platform::Answer::Ok;
}

QLabel* TfrmMain::TotalPanel() const {
    // Looked up by name at each call. Callers use the result without a test, so the form must keep
    // a label of this name.
    return findChild<QLabel*>(QStringLiteral("StatusBar1Panel2"));
}

void TfrmMain::ShowDocTotal() {
    // Counted afresh here, and callers rely on it: FormCreate, LoadCurrentList and the delete
    // command branch on State.DocCount right after this call.
    State.CountDocs();
    TotalPanel()->setText(QStringLiteral("データ総数: ") + QString::number(State.DocCount));
}

TEntryTexts TfrmMain::EntryTexts() const {
    return {ui->edtDocFilename->text(), ui->edtDocFolder->text(), ui->cmbDocType->currentText(),
            ui->edtDocMemo->text()};
}

void TfrmMain::ShowEntryTexts(const TEntryTexts& texts) {
    ui->edtDocFilename->setText(texts.fileName);
    ui->edtDocFolder->setText(texts.folder);
    // The edit text is set, not an entry picked, so a type that is not among the box's entries is
    // shown as well.
    ui->cmbDocType->setEditText(texts.docType);
    ui->edtDocMemo->setText(texts.memo);
}

void TfrmMain::ResetEntryPanel() {
    SetDocNoPosition(1);
    ShowEntryTexts({});
}

void TfrmMain::SetDocNoPosition(int value) { ui->updDocNo->SetPosition(value); }

int TfrmMain::DocNoPosition() const { return ui->updDocNo->Position(); }

bool TfrmMain::ListNameBoxShowsCurrent() const {
    // Compared as the encoded bytes that State holds; text that cannot be encoded counts as
    // another name. AddOrRevise and ReviseFolders ask this before they write, so that the list
    // changed is the one whose name is on the screen.
    const auto shown = codec::Encode(ui->cmbListName->currentText());
    return shown && *shown == State.CurrentListName;
}

void TfrmMain::SetListNameText(const std::string& name) {
    ui->cmbListName->setEditText(codec::Decode(name));
}

std::optional<TEntryBytes> TfrmMain::EntryBytesForStore() {
    // When nothing comes back the callers just stop, since ForStore was given the means to tell
    // the user.
    return EntryTexts().ForStore([this](const QString& text) { Message(text); });
}

// Runs a change that ends with a write, and keeps copies of all it may touch. If the change
// returns, the caller goes on. After SavedUnflushed the new state stays and the caller goes on as
// well. After any other exception the copies are put back and an exception leaves here, so that
// the caller never reaches its redraw and its message of success.
void TfrmMain::UndoIfWriteFails(const std::function<void()>& change) {
    const TMainState state = State;
    const QString totalText = TotalPanel()->text();
    const QString listName = ui->cmbListName->currentText();
    const int number = DocNoPosition();
    const TEntryTexts entry = EntryTexts();
    const int rows = FRowCount;
    const int selected = SelectedRow();
    const int scrolled = ui->sbxDocList->verticalScrollBar()->value();
    try {
        change();
    } catch (const store::SavedUnflushed& saved) {
        // The file holds the change (the write is each change's last step): the window
        // stays on it, and the user learns that a power cut may still undo it.
        State.CurrentListStamp = saved.stamp();
        // A delete raises the shield inside its change; it has to be gone before the message comes
        // up.
        ui->pnlShield->hide();
        Message(QString::fromStdString(saved.what()));
    } catch (...) {
        // The file still holds what the user last saw confirmed; so must the window,
        // or a later command would write a state nobody saw.
        State = state;
        TotalPanel()->setText(totalText);
        ui->cmbListName->setEditText(listName);
        SetDocNoPosition(number);
        ShowEntryTexts(entry);
        // True after a delete that failed, which has freed the rows and set FRowCount to 0. With
        // 12 rows before, 0 differs from 12: FreeDocRows(0) frees nothing, and 12 rows are built
        // from the list. State must be restored by now, or the rows would show the failed change.
        if (FRowCount != rows) {
            FreeDocRows(FRowCount);
            BuildDocRows(State.DocList, rows);
            // Set before SelectOnly, whose loop goes no further than FRowCount.
            FRowCount = rows;
            SelectOnly(selected);
            ui->sbxDocList->verticalScrollBar()->setValue(scrolled);
        }
        ui->pnlShield->hide();
        // Throws the current exception again to tell its type. ListChanged is handled here, and
        // any other goes on to the caller.
        try {
            throw;
        } catch (const store::ListChanged& changed) {
            ShowOtherWritersList(changed.path(), changed.atOnce());
        }
    }
}

// Called once UndoIfWriteFails has put the old state back. Both ways through end in
// CommandStopped, so the interrupted command does not go on to report a success.
void TfrmMain::ShowOtherWritersList(const std::string& path, bool atOnce) {
    // CurrentListName is the restored name. A file that another program made under the name just
    // chosen in a save dialog therefore does not count as the list in use, and the list shown
    // stays.
    const bool inUse = !State.CurrentListName.empty() &&
                       path == store::ListFilePath(State.InstallDir, State.CurrentListName);
    if (!inUse) {
        Message(ListMadeElsewhereText(store::SplitPath(path).name));
        throw platform::CommandStopped();
    }
    // Read again as a switch to the list does, so that what is shown is what is there.
    State.ClearDocs();
    // Emptied before the load, so that a load that throws leaves no texts of the old list in the
    // panel.
    ResetEntryPanel();
    LoadCurrentList();
    Message(atOnce ? ListSavedAtOnceText(State.CurrentListName)
                   : ListChangedText(State.CurrentListName));
    throw platform::CommandStopped();
}

// ---------------------------------------------------------------- start-up and closing

void TfrmMain::FormCreate() {
    // Fills State and the controls before the window is shown. The data folder comes first, as the
    // paths and calls below build on it; the settings come before the choice of a list, as
    // DefaultListName takes part in it.
    ui->cmbListName->setEditText(QString());
    ShowEntryTexts({});
    State.InstallDir = codec::ToFs(platform_.DataDir());
    State.ConfigPath = State.InstallDir + "/Config.pwk";
    store::RemoveLeftoverTempFiles(State.InstallDir);
    LoadSettings(State, *ui->cmbListName, *ui->cmbDocType);
    std::vector<std::string> found = store::FindListFiles(State.InstallDir);
    if (found.empty()) {
        State.CurrentListName.clear();
        SetListNameText(State.CurrentListName);
        ResetEntryPanel();
        ShowDocTotal();
    } else {
        if (!State.DefaultListName.empty()) {
            State.CurrentListName = State.DefaultListName;
        } else {
            // The list that the windows show first. The branch for an empty folder is behind us,
            // so FirstListName has at least one name to choose from.
            State.CurrentListName = FirstListName(found);
        }
        SetListNameText(State.CurrentListName);
        // The start asks for read access only, while a later switch of lists, through
        // LoadCurrentList, asks for ReadWrite.
        ReadCurrentList(store::Access::ReadOnly);
        ShowDocTotal();
        if (State.DocCount == 0) {
            ResetEntryPanel();
        } else {
            ShowDocInEntry(State.DocList, State.DocCount);
            BuildDocRows(State.DocList, State.DocCount);
        }
    }
    ui->pnlShield->hide();
    // Raised once the row arrays are filled. With held work, the entries above the visible end are
    // still null at this point.
    FRowCount = State.DocCount;
    // Comes last, so that a dropped file meets a State that is already filled.
    drops_->Accept();
}

// Has an effect only before FormCreate builds the rows: BuildDocRows looks at later_, and without
// it makes all rows at once. A second call changes nothing.
void TfrmMain::HoldUntilFirstFrame() {
    if (!later_)
        later_ = new TLaterWork(this);
}

// The held rows are made first, so that the rows view is complete before the shutter is told of
// the frame.
void TfrmMain::FirstFrameShown() {
    if (later_)
        later_->Run();
    shutter_->FirstFrameShown(this, MessagePoint());
}

bool TfrmMain::DropsAccepted() const { return drops_->Accepting(); }

void TfrmMain::FormShow() {
    ui->pnlDocList->setGeometry(1, 205, 628, 330);
    // Scrolled again because the area has just been given its size; the screen is looked at last,
    // when that layout stands.
    ScrollRowsToEnd();
    if (const QScreen* shown = screen())
        FitToScreen(shown->availableGeometry());
}

void TfrmMain::FitToScreen(const QRect& available) { FitIntoScreen(*this, available); }

void TfrmMain::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // The window manager frames the window after it is shown: look again with the frame.
    if (shown_)
        if (const QScreen* shown = screen())
            FitToScreen(shown->availableGeometry());
}

void TfrmMain::setVisible(bool visible) {
    // Before Qt makes the window: the window manager then frames it in that place.
    if (visible && !shown_)
        platform::placement::PlaceFrame(*this, platform::placement::WorkArea(*this).topLeft());
    // shown_ turns true in the first showEvent, so a window that is hidden and shown again keeps
    // the place the user gave it.
    QMainWindow::setVisible(visible);
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_) {
        // Set before FormShow, so that moves caused there are already followed by moveEvent and no
        // nested show event runs FormShow twice. From here on BuildDocRows no longer puts rows
        // off.
        shown_ = true;
        FormShow();
    }
}

void TfrmMain::FileExit1Execute() { close(); }

void TfrmMain::closeEvent(QCloseEvent* event) {
    // The help window belongs to this run; it must not keep the program alive.
    if (helpShown_) {
        // Cleared before the call, so that a second close event does not quit the help again.
        helpShown_ = false;
        platform_.QuitHelp();
    }
    QMainWindow::closeEvent(event);
}

// ---------------------------------------------------------------- rows view

void TfrmMain::BuildDocRows(const store::TDocList& list, int count) {
    // The count is used to size the arrays and to index the list, so it is first brought into 0 to
    // MaxDocs.
    count = std::clamp(count, 0, MaxDocs);
    // fill gives each array the new size and overwrites the old pointers without deleting
    // anything. Rows that still exist must have gone through FreeDocRows before, or they stay in
    // the window with nobody to free them.
    for (const auto edits : kRowEdits)
        (this->*edits).fill(nullptr, count);
    RowPanels.fill(nullptr, count);
    // At the start the list shows its end: the rows above it wait for the first frame.
    const int from = later_ && !shown_ ? ui->sbxDocList->FirstRowInSight(count) : 0;
    // With 300 rows of which 280 is the first in sight, rows 280 to 299 are made now and rows 0 to
    // 279 by the held work.
    MakeDocRows(list, from, count);
    // The list is captured by value, so the held rows show the registrations as they are now.
    // TLaterWork also runs the piece at the first click or key, which keeps the null entries away
    // from the handlers of such input.
    if (from > 0)
        later_->Add([this, list, from] {
            MakeDocRows(list, 0, from);
            // In the order of the rows, as a screen reader goes through them.
            for (QFrame* panel : std::as_const(RowPanels))
                panel->raise();
        });
    // Comes before the scrolling, which works out its range from the height of the contents.
    ui->sbxDocList->FitRows(count);
    ScrollRowsToEnd();
}

// Makes the rows from `from` up to, but not including, `to`: first all their controls, then texts,
// marks and visibility. The arrays must already reach `to`, which BuildDocRows sees to. Each row
// costs one look at the disk for its document.
void TfrmMain::MakeDocRows(const store::TDocList& list, int from, int to) {
    QFont fieldFont = font();
    fieldFont.setPointSize(10);
    for (int i = from; i < to; ++i) {
        const TDocListArea::Row row =
            ui->sbxDocList->MakeRow(i, fieldFont, palette().color(QPalette::Window));
        RowPanels[i] = row.panel;
        for (int c = 0; c < kDocColumnCount; ++c)
            (this->*kRowEdits[c])[i] = row.fields[c];
    }
    for (int i = from; i < to; ++i) {
        const store::TDocRecord& record = list[i];
        for (int c = 0; c < kDocColumnCount; ++c) {
            QLineEdit* field = (this->*kRowEdits[c])[i];
            field->setText(kDocColumns[c].text(record));
            // setText leaves the cursor at the end, which scrolls a long text to its end.
            field->setCursorPosition(0);
        }
        // Only a sign: the registration stays as it is, the user decides what to do.
        if (!store::FileExists(store::DocPath(record))) {
            SetColour(RowFilenameEdits[i], QPalette::Text, colours_.missing);
            RowFilenameEdits[i]->setToolTip(kMissingTip);
        }
        RowPanels[i]->show();
    }
}

// Deletes the fields before their panel: a panel deletes its children, so the other order would
// free them twice. Null entries do no harm. The arrays keep the old pointers afterwards, so
// nothing may read them until BuildDocRows has filled them again; callers hold FRowCount at 0 in
// between.
void TfrmMain::FreeDocRows(int count) {
    for (int i = std::min<int>(count, RowPanels.size()) - 1; i >= 0; --i) {
        for (const auto edits : kRowEdits)
            delete (this->*edits)[i];
        delete RowPanels[i];
    }
}

void TfrmMain::ScrollRowsToEnd() {
    // The range is set here as well: before the window is shown the scroll box
    // has not yet heard of its content's new size.
    QScrollBar* bar = ui->sbxDocList->verticalScrollBar();
    // Contents 900 pixels high in a viewport of 330 give a range of 570; contents that fit give 0,
    // not a negative range.
    const int range = std::max(0, ui->sbxDocListContents->height() -
                                      ui->sbxDocList->maximumViewportSize().height());
    bar->setRange(0, range);
    bar->setValue(bar->maximum());
}

// Gives -1 when no row is marked, and also while FRowCount is 0, so a command that arrives during
// a rebuild finds no selection.
int TfrmMain::SelectedRow() const {
    for (int i = 0; i < FRowCount; ++i)
        if (IsSelected(RowPanels[i], colours_.selection))
            return i;
    return -1;
}

void TfrmMain::SelectOnly(int row) {
    // Read before the loop, which repaints the panels and with them wipes out the old selection.
    const int previous = SelectedRow();
    const QColor face = palette().color(QPalette::Window);
    for (int i = 0; i < FRowCount; ++i)
        SetColour(RowPanels[i], QPalette::Window, i == row ? colours_.selection : face);
    ui->sbxDocList->ReportSelection(previous, row);
}

void TfrmMain::ClearSelection() { SelectOnly(-1); }

void TfrmMain::ShowShield(const QString& caption) {
    // An empty caption leaves the text of the last call standing.
    if (!caption.isEmpty())
        ui->lblShield->setText(caption);
    ui->pnlShield->show();
    // Painted at once: the caller goes on working without returning to the event loop, where an
    // ordinary update would wait until the work is over.
    ui->pnlShield->repaint();
}

void TfrmMain::DataListRefresh1Execute() {
    ShowShield(QString());
    if (FRowCount != 0)
        FreeDocRows(FRowCount);
    // Stays 0 until the new rows stand. ShowDocTotal counts in between, so the rebuild follows the
    // registrations there are now and not the number of rows freed.
    FRowCount = 0;
    ShowDocTotal();
    if (State.DocCount != 0)
        BuildDocRows(State.DocList, State.DocCount);
    ui->pnlShield->hide();
    FRowCount = State.DocCount;
}

void TfrmMain::RowClick(QLineEdit* sender) {
    // The row is found through the panel that holds the clicked field. A click beside the rows
    // gives -1 and clears the selection.
    const int row = RowPanels.indexOf(qobject_cast<QFrame*>(sender ? sender->parent() : nullptr));
    if (row < 0 || row >= FRowCount)
        return ClearSelection();
    SelectOnly(row);
    // The record's own DocNo decides what the panel shows. In a list written elsewhere it can
    // differ from row + 1, and a record with 0 leaves the panel as it is.
    if (const int number = State.DocList[row].DocNo; number != 0)
        ShowDocInEntry(State.DocList, number);
}

void TfrmMain::RowDblClick(QFrame* sender) {
    const int row = RowPanels.indexOf(sender);
    if (row < 0 || row >= FRowCount)
        return ClearSelection();
    SelectOnly(row);
    OpenDocument(store::DocPath(State.DocList[row]));
}

void TfrmMain::PopupDocOpen1Execute() {
    const int row = SelectedRow();
    if (row < 0)
        return Message(kNoSelection);
    OpenDocument(store::DocPath(State.DocList[row]));
}

void TfrmMain::PopupDocDeselect1Execute() { ClearSelection(); }

// An empty path ends in a message. A file that exists goes to the desktop, which reports a failure
// through the callback. A missing one is searched for if it belongs to the marked row; any other
// gets a message.
void TfrmMain::OpenDocument(const std::string& fsPath) {
    const QString path = codec::FromFs(fsPath);
    if (fsPath.empty()) {
        Message(QStringLiteral("資料が何も指定されていません.\r\n\r\n処理を中止します."));
        return;
    }
    if (store::FileExists(fsPath)) {
        // The URL the desktop gets has no place for a relative path.
        platform_.ShellOpen(this, store::AbsolutePath(fsPath), [this, path](const QString& said) {
            RunHandler(this, [this, path, said] { Message(CannotOpenText(path, said)); });
        });
        return;
    }
    // While a search is running, a further request for a missing marked document is dropped
    // without a message.
    const int slot = MarkedSlotWithPath(fsPath);
    if (slot < 0)
        Message(QStringLiteral("指定された資料が存在しません.\r\n\r\n処理を中止します."));
    else if (!lookingForMovedDoc_)
        LookForMovedDoc(slot, path);
}

void TfrmMain::ViewLargeSize1Execute() {
    SizeRowsArea(*ui, true);
    // The new height of the area changes how far it can scroll, so the end has to be found again.
    ScrollRowsToEnd();
}

void TfrmMain::ViewNormalSize1Execute() {
    SizeRowsArea(*ui, false);
    ScrollRowsToEnd();
}

// ---------------------------------------------------------------- moved documents

int TfrmMain::MarkedSlotWithPath(const std::string& fsPath) const {
    // Row and slot are the same index. The path is compared too, so that a search starts only for
    // the very document that is marked.
    const int row = SelectedRow();
    return row >= 0 && store::DocPath(State.DocList[row]) == fsPath ? row : -1;
}

void TfrmMain::LookForMovedDoc(int slot, const QString& missing) {
    std::optional<TRelocation> relocation;
    {
        // The busy box lets events through; none of them may start this search again.
        const QScopedValueRollback<bool> looking(lookingForMovedDoc_, true);
        // AskRelocation is given the count, so it is brought up to date first.
        State.CountDocs();
        relocation = AskRelocation(*this, platform_, MessagePoint(), State.DocList, State.DocCount,
                                   slot, missing);
    }
    // The flag is back to false here, as the block above has ended. ReviseFolders has rebuilt the
    // rows, which leaves none marked: if the document is missing again, OpenDocument ends in its
    // message and not in another search.
    if (relocation && ReviseFolders(relocation->moved))
        OpenDocument(store::DocPath(State.DocList[slot]));
}

// Writes the new folders of all moved documents in a single save. Every check comes before the
// first change, so false means that list and file are as they were; true comes only after the
// save.
bool TfrmMain::ReviseFolders(const std::vector<store::MovedDoc>& moved) {
    if (!ListNameBoxShowsCurrent()) {
        Message(NameChangedText(State.CurrentListName, false));
        return false;
    }
    if (!store::ListFileExists(State.InstallDir, State.CurrentListName)) {
        Message(kReviseNoList);
        return false;
    }
    if (const QString unfit = UnfitFolderText(moved); !unfit.isEmpty()) {
        Message(unfit);
        return false;
    }
    UndoIfWriteFails([&] {
        // Numbers are one above slot indexes: with number 5 in the panel, only the document with
        // index 4 may change the folder field, and only while that field still shows the old
        // folder. A folder the user has typed meanwhile stays.
        const int shown = DocNoPosition();
        for (const store::MovedDoc& doc : moved) {
            // A copy, because FillDocSlot overwrites the very slot from which its other arguments
            // are taken.
            const store::TDocRecord record = State.DocList[doc.index];
            store::FillDocSlot(State.DocList, doc.index, record.DocNo, record.DocFilename.value(),
                               *doc.folder.bytes, record.DocType.value(), record.DocMemo.value());
            // A later revise of the panel must not write the old folder back.
            if (shown == doc.index + 1 &&
                ui->edtDocFolder->text() == codec::Decode(record.DocFolder.value()))
                ui->edtDocFolder->setText(codec::Decode(*doc.folder.bytes));
        }
        // The stamp of the last read or write goes in and the one of this write comes back. It
        // must be kept: the next save compares by it, and with an old one would take this
        // program's own write for another's.
        State.CurrentListStamp = store::SaveDocList(State.DocList, State.InstallDir,
                                                    State.CurrentListName, State.CurrentListStamp);
    });
    ShowDocTotal();
    DataListRefresh1Execute();
    Message(QStringLiteral("資料リスト: ") + codec::Decode(State.CurrentListName) +
            QStringLiteral("\r\nのデータを変更しました."));
    return true;
}

// ---------------------------------------------------------------- entry panel

// The number field steps by the arrow keys, as its up-down buttons do.
bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->edtDocNo && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            ui->updDocNo->Step(key == Qt::Key_Up ? TUpDown::Up : TUpDown::Down);
            // Consumes the key, so that the field does not act on it as well.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Takes the slot by the caller's number but shows the record's own DocNo: if slot 2 of a foreign
// list holds DocNo 7, asking for 3 puts 7 in the panel. False, with the panel untouched, when
// either number lies outside 1 to MaxDocs.
bool TfrmMain::ShowDocInEntry(const store::TDocList& list, int number) {
    // A list file written elsewhere can name numbers that no slot has.
    if (number < 1 || number > MaxDocs)
        return false;
    const store::TDocRecord& record = list[number - 1];
    if (record.DocNo < 1 || record.DocNo > MaxDocs)
        return false;
    // Shown also without the sound: a panel whose number and texts disagree would
    // let the next revise overwrite another registration.
    shutter_->Sound(this, MessagePoint());
    SetDocNoPosition(static_cast<std::int16_t>(record.DocNo));
    ShowEntryTexts(TEntryTexts::Of(record));
    return true;
}

bool TfrmMain::updDocNoChangingEx(int /*newValue*/, int direction) {
    // A step down always passes. A step up ends one past the registrations: with a DocCount of 12
    // the panel can reach 13, the number for a new entry, and a step from 13 is refused.
    if (direction != TUpDown::Up)
        return true;
    State.CountDocs();
    const int position = DocNoPosition();
    return position != MaxDocs && position != State.DocCount + 1;
}

void TfrmMain::updDocNoClick() {
    // The number has already moved when this runs, and the texts have to follow it: a used slot
    // shows its registration, a free one empties the fields.
    const int number = DocNoPosition();
    if (number >= 1 && number <= MaxDocs && store::IsDocSlotUsed(State.DocList, number - 1)) {
        try {
            // A slot that cannot be shown leaves no other registration's texts under this number.
            if (!ShowDocInEntry(State.DocList, number))
                ShowEntryTexts({});
        } catch (...) {
            // The panel keeps the texts it showed, so its number goes back with them:
            // a revise must never write one registration's texts over another.
            SetDocNoPosition(ui->updDocNo->PreviousPosition());
            throw;
        }
    } else {
        ShowEntryTexts({});
    }
    ui->btnDocSelect->setFocus();
}

void TfrmMain::TakeEntryPath(const QString& path) {
    // Only file name and folder change; number, type and memo stay as the user left them. If the
    // path cannot be split and stored, the panel keeps what it had.
    if (const auto parts = EntryPath(path, [this](const QString& text) { Message(text); })) {
        ui->edtDocFilename->setText(codec::Decode(parts->name));
        ui->edtDocFolder->setText(codec::Decode(parts->folder));
    }
}

void TfrmMain::btnDocSelectClick() {
    // A full list does not end the command here, since the chosen file can still go into a revise
    // of an existing registration. WMDropFiles stops in the same case.
    State.CountDocs();
    if (State.DocCount >= MaxDocs)
        Message(kTooManyButRevise);
    const QString path = platform_.ChooseFile(this, platform_.DocumentDir());
    if (IsFile(path))
        TakeEntryPath(path);
}

void TfrmMain::WMDropFiles(const QStringList& paths) {
    // Comes first, so that the window is in front when one of the messages below appears.
    platform_.BringToFront(this);
    State.CountDocs();
    if (State.DocCount >= MaxDocs) {
        Message(kTooManyStop);
    } else if (paths.size() > 1) {
        Message(QStringLiteral(
            "１度に複数のファイルをドロップすることはできません.\r\n\r\n1つずつドロッ"
            "プしてください."));
    } else if (!paths.isEmpty() && IsFile(paths.front())) {
        TakeEntryPath(paths.front());
    } else {
        Message(QStringLiteral("このファイルは存在しません.\r\n\r\n処理を中止します."));
    }
}

// ---------------------------------------------------------------- add, revise, delete

void TfrmMain::DataAdd1Execute() { AddOrRevise(true, true); }

void TfrmMain::DataRevise1Execute() { AddOrRevise(false, true); }

// Serves both commands. An add on a used number, or a revise on a free one, is handed to the other
// command: number 5 in use and adding true gives used == adding, so it calls itself with adding
// false. mayHandOver is false in that second call, so it cannot be handed back.
void TfrmMain::AddOrRevise(bool adding, bool mayHandOver) {
    if (ui->edtDocFilename->text().isEmpty() || ui->edtDocFolder->text().isEmpty()) {
        Message(kNotEntered);
        return;
    }
    if (!ListNameBoxShowsCurrent()) {
        Message(NameChangedText(State.CurrentListName, adding));
        return;
    }
    if (!store::ListFileExists(State.InstallDir, State.CurrentListName)) {
        if (!adding) {
            Message(kReviseNoList);
        } else if (Ask(QStringLiteral(
                       "資料リストが存在しません.\r\n\r\n新規リストを作成して保存しますか？"))) {
            // This saves the panel's entry as the first registration of the new list, so nothing
            // is left to add here.
            FileSaveAs1Execute();
        }
        return;
    }
    const int number = DocNoPosition();
    if (number < 1 || number > MaxDocs)
        throw std::out_of_range("資料No. " + std::to_string(number) + " は登録できる範囲外です.");
    // Read before the change, because it also chooses the closing message; once the slot is filled
    // it would no longer tell an add from a revise.
    const bool used = store::IsDocSlotUsed(State.DocList, number - 1);
    if (mayHandOver && used == adding) {
        AddOrRevise(!adding, false);
        return;
    }
    // Done ahead of the change, so that a text the store cannot hold stops the command with the
    // list untouched.
    const auto texts = EntryBytesForStore();
    if (!texts)
        return;
    UndoIfWriteFails([&] {
        store::FillDocSlot(State.DocList, number - 1, ui->edtDocNo->text().toInt(), texts->fileName,
                           texts->folder, texts->docType, texts->memo);
        State.CurrentListStamp = store::SaveDocList(State.DocList, State.InstallDir,
                                                    State.CurrentListName, State.CurrentListStamp);
    });
    ShowDocTotal();
    DataListRefresh1Execute();
    Message(QStringLiteral("資料リスト: ") + codec::Decode(State.CurrentListName) +
            (used ? QStringLiteral("\r\nのデータを変更しました.")
                  : QStringLiteral("\r\nにデータを追加しました.")));
}

void TfrmMain::DataNewEntry1Execute() {
    State.CountDocs();
    if (State.DocCount >= MaxDocs) {
        Message(kTooManyStop);
        return;
    }
    // Wide enough for any number a foreign file holds.
    const std::int64_t next =
        State.DocCount == 0 ? 1 : std::int64_t{State.DocList[State.DocCount - 1].DocNo} + 1;
    // A panel that shows the next number together with a file name and folder counts as an entry
    // not yet added, and is added first. If the last DocNo is 12, that is the text "13".
    if (ui->edtDocNo->text() == QString::number(next) && !ui->edtDocFilename->text().isEmpty() &&
        !ui->edtDocFolder->text().isEmpty())
        DataAdd1Execute();
    // The add recounts the registrations, so this follows its result: from 12, an entry added
    // makes it 13 and the panel moves on to 14.
    SetDocNoPosition(State.DocCount + 1);
    ShowEntryTexts({});
    ui->btnDocSelect->setFocus();
}

void TfrmMain::PopupDocDelete1Execute() {
    // The number the user is shown, one above the row; no selection (-1) becomes 0.
    const int p = SelectedRow() + 1;
    if (p == 0) {
        Message(kNoSelection);
        return;
    }
    if (!Ask(
            QStringLiteral("選択されたデータ (資料番号:") + QString::number(p) +
            QStringLiteral(") を削除します.\r\n登録が抹消されるだけで,資料そのものは削除されません."
                           "\r\n\r\n処理を続けますか？")))
        return;
    UndoIfWriteFails([&] {
        ShowShield(QStringLiteral("削除しています・・・"));
        // Kept aside, since FRowCount is set to 0 before RemoveDocSlot needs the number of rows.
        const int rows = FRowCount;
        FreeDocRows(rows);
        // No row exists until the rebuild below; a command that stops on an error
        // must not leave handlers reading destroyed rows.
        FRowCount = 0;
        store::RemoveDocSlot(State.DocList, p - 1, rows);
        State.CurrentListStamp = store::SaveDocList(State.DocList, State.InstallDir,
                                                    State.CurrentListName, State.CurrentListStamp);
    });
    ShowDocTotal();
    // The panel turns to whatever slot p - 1 holds after the removal. ShowDocTotal has just
    // counted, so an emptied list is known here.
    if (State.DocCount == 0)
        ResetEntryPanel();
    else if (!ShowDocInEntry(State.DocList, p))
        ShowEntryTexts({}); // the texts shown may be those of the deleted registration
    ShowShield(QStringLiteral("更新中・・・"));
    if (State.DocCount != 0)
        BuildDocRows(State.DocList, State.DocCount);
    ui->pnlShield->hide();
    FRowCount = State.DocCount;
}

// ---------------------------------------------------------------- lists

void TfrmMain::ReadCurrentList(store::Access access) {
    try {
        // The stamp is replaced only when the load returns, so that it belongs to the list that
        // was read.
        State.CurrentListStamp =
            store::LoadDocList(State.DocList, State.InstallDir, State.CurrentListName, access);
    } catch (...) {
        // DocList no longer holds that list: no later add or delete may write it over
        // the file, so no list is in use until one is opened or saved.
        State.CurrentListName.clear();
        SetListNameText(State.CurrentListName);
        throw;
    }
}

// Expects State.CurrentListName to name the list to read. The total comes before the branch
// because it does the counting, and the rows are rebuilt last, from the registrations just loaded.
void TfrmMain::LoadCurrentList() {
    ReadCurrentList(store::Access::ReadWrite);
    ShowDocTotal();
    if (State.DocCount > 0)
        ShowDocInEntry(State.DocList, State.DocCount);
    else
        ResetEntryPanel();
    DataListRefresh1Execute();
}

void TfrmMain::FileOpen1Execute() {
    {
        // Lives in a block of its own, so that the dialog is gone before the chosen list is loaded
        // and any message of the load appears.
        TdlgOpen dialog(*this, platform_, State);
        for (const std::string& name : store::FindListFiles(State.InstallDir))
            dialog.AddName(name);
        if (dialog.Count() == 0) {
            Message(QStringLiteral("既存の資料リストが存在しません.\r\n\r\n処理を中止します."));
            return;
        }
        dialog.Preselect(State.CurrentListName);
        dialog.SetHorizontalExtent();
        if (dialog.exec() != TDialogBase::OK)
            return;
    }
    OpenChosenList();
}

// Reads the name from State and not from an argument: whoever calls this puts it there first, as
// OpenGivenFile and ShowFoundDoc do through ChooseListToOpen. The name box stays empty until the
// load has succeeded, so it never names a list that was not read.
void TfrmMain::OpenChosenList() {
    State.ClearDocs();
    ui->cmbListName->setEditText(QString());
    ResetEntryPanel();
    LoadCurrentList();
    SetListNameText(State.CurrentListName);
}

void TfrmMain::cmbListNameSelect() {
    // Picking the list already in use does nothing, which keeps texts in the panel that are not
    // registered yet.
    const auto picked = codec::Encode(ui->cmbListName->currentText());
    if (picked && *picked == State.CurrentListName)
        return;
    // Refused before anything is cleared: the list in use stays as it was.
    if (!picked)
        throw std::runtime_error("資料リスト名に使用できない文字が含まれています.");
    // The path itself is not kept. The call stands here so that a name it refuses stops the switch
    // while the old list is still whole.
    store::ListFilePath(State.InstallDir, *picked);
    State.ClearDocs();
    ResetEntryPanel();
    State.CurrentListName = *picked;
    LoadCurrentList();
}

void TfrmMain::cmbListNameChange() {
    // While the message is up the box loses the focus and would take typed text that
    // names an entry as a pick: nothing but the restored text may come of typing.
    const QSignalBlocker quiet(ui->cmbListName);
    platform_.ShowMessage(
        this,
        QStringLiteral("直接ここに入力してリスト名を変更することはできません.\r\n\r\n"
                       "リスト名を変更するには, [ファイル]メニューから\r\n[使用中の"
                       "リストを別名で保存]を選択してください."),
        QPoint(x() + 350, y() + 90));
    SetListNameText(State.CurrentListName);
}

void TfrmMain::FilePrepare1Execute() {
    if (!Ask(QStringLiteral(
            "新しい資料リストを作成する準備として,何も入力されていない\r\nリストを表示"
            "します.\r\n\r\n現在使用中のリストで登録されていないデータは失われます.")))
        return;
    State.ClearDocs();
    TotalPanel()->setText(QStringLiteral("データ総数: 0"));
    ui->cmbListName->setEditText(QString());
    // An empty name and a blank stamp together say that no list is in use. Only the window and
    // State change; no file is touched.
    State.CurrentListName.clear();
    State.CurrentListStamp = {};
    ResetEntryPanel();
    DataListRefresh1Execute();
}

void TfrmMain::FileSaveAs1Execute() { SaveUnderNewName(true); }

void TfrmMain::FileSaveAsOtherName1Execute() { SaveUnderNewName(false); }

void TfrmMain::SaveUnderNewName(bool asNew) {
    // A new list starts with the entry in the panel as its first registration, so only then must
    // the panel be filled in. Under another name the registrations in use are written as they are.
    const auto purpose = asNew ? TdlgSaveAs::NewList : TdlgSaveAs::OtherName;
    std::optional<TEntryBytes> texts;
    if (asNew) {
        if (ui->edtDocFilename->text().isEmpty() || ui->edtDocFolder->text().isEmpty()) {
            Message(kNotEntered);
            return;
        }
    }
    State.CountDocs();
    if (const QString wrong = WrongSaveCommandText(purpose, State.DocCount); !wrong.isEmpty()) {
        Message(wrong);
        return;
    }
    // Filled for a new list only; the change below reads texts under the same condition, so it
    // never finds them empty.
    if (asNew && !(texts = EntryBytesForStore()))
        return;

    std::string name;
    {
        TdlgSaveAs dialog(*this, platform_, State, purpose, ui->cmbListName->currentText());
        if (dialog.exec() != TDialogBase::OK)
            return;
        name = dialog.ChosenName();
    }
    // Slot, name and name box are changed inside, so that a write that fails brings back the old
    // list name along with the registrations.
    UndoIfWriteFails([&] {
        if (asNew)
            store::FillDocSlot(State.DocList, 0, ui->edtDocNo->text().toInt(), texts->fileName,
                               texts->folder, texts->docType, texts->memo);
        if (name != codec::Encode(ui->cmbListName->currentText()).value_or(std::string())) {
            State.CurrentListName = name;
            SetListNameText(State.CurrentListName);
        }
        // The dialog took only a name without a file: none may have come since.
        State.CurrentListStamp = store::CreateDocListFile(
            State.DocList, State.InstallDir, State.CurrentListName, store::ListStamp{});
    });
    // Saving under another name leaves the registrations as they are, so the rows need no rebuild.
    if (asNew)
        DataListRefresh1Execute();
    Message(QStringLiteral("資料リスト: ") + codec::Decode(State.CurrentListName) +
            QStringLiteral("\r\nを作成して保存しました."));
}

void TfrmMain::OpenGivenFile(const std::string& fsPath) {
    // A dialog or a search that is open holds the list in use; it must not change beneath it.
    if (QApplication::activeModalWidget() || lookingForMovedDoc_)
        return Message(QStringLiteral("ほかの画面が開いているため,次の資料リストを開けません."
                                      "\r\n\r\n") +
                       codec::FromFs(fsPath) +
                       QStringLiteral("\r\n\r\nその画面を閉じてから,もう一度開いてください."));
    // Without a data folder there is nothing to look the file up in and no place for a copy, so
    // TakeGivenList is not started.
    if (State.InstallDir.empty())
        return Message(QStringLiteral("データ フォルダーがないため,資料リストを開けません."
                                      "\r\n\r\n処理を中止します."));
    if (const auto name = TakeGivenList(*this, platform_, State, fsPath)) {
        ChooseListToOpen(State, *name);
        OpenChosenList();
    }
}

// ---------------------------------------------------------------- settings, help, about

void TfrmMain::OptionSetup1Execute() {
    TfrmSetup dialog(*this, platform_, State, *ui->cmbListName, *ui->cmbDocType);
    dialog.exec();
}

void TfrmMain::HelpContents1Execute() {
    // Noted before the call, so that closing the window ends the help even if ShowHelp leaves by
    // an exception.
    helpShown_ = true;
    platform_.ShowHelp(this, RowsOnScreen(*ui),
                       platform_.ResourceDir() + QStringLiteral("/PAGEWARDEN.HLP"));
}

void TfrmMain::HelpAbout1Execute() {
    TAboutBox box(*this, platform_);
    box.exec();
}

// ---------------------------------------------------------------- find and export

void TfrmMain::DataFind1Execute() {
    // The first function shows the document found, the second opens it too. Both hold a pointer to
    // this window, so the find window must not outlive it.
    ShowFindWindow(*this, RowsOnScreen(*ui), platform_, State,
                   {[this](const store::SearchHit& hit) { ShowFoundDoc(hit, false); },
                    [this](const store::SearchHit& hit) { ShowFoundDoc(hit, true); }},
                   colours_.missing);
}

void TfrmMain::ShowFoundDoc(const store::SearchHit& hit, bool open) {
    // The document of the list in use opens as it is; any other list is read anew.
    if (!open || hit.listName != State.CurrentListName) {
        ChooseListToOpen(State, hit.listName);
        OpenChosenList();
    }
    // The slot dates from the search, and the list may have changed since. HitStillShown is
    // therefore asked before the row's panel is touched, and after any reload, since it is given
    // the number of rows.
    const int row = hit.slot;
    if (!HitStillShown(hit, State, FRowCount))
        return Message(kFoundDocChanged);
    ui->sbxDocList->ensureWidgetVisible(RowPanels[row], 0, 0);
    // Shown as a click on its row shows it, so that a revise acts on the row marked.
    RowClick(RowFilenameEdits[row]);
    if (open)
        RowDblClick(RowPanels[row]);
}

void TfrmMain::FileExportCsv1Execute() { ExportListAsCsv(*this, platform_, State); }
