/*
 * Edits two groups of entries, list names and document types, in list boxes of their own that
 * start from the main window's boxes. From there the edits leave by two separate ways: applying
 * refills the main window's box of one group, and saving writes both groups and the default list
 * to Config.pwk. The stamp in the shared state ties reading to writing: each read or write stores
 * a new one, and the next write passes it on so that a file changed meanwhile is noticed. Handlers
 * run through RunHandler, so what they throw is reported there. LoadSettings reads the same file
 * straight into the main window's boxes.
 */
#include "ui/Setup.h"

#include "platform/Codec.h"
#include "platform/Layout.h"
#include "platform/Placement.h"
#include "store/Config.h"
#include "ui/FixedHeightDelegate.h"
#include "ui/ListNames.h"
#include "ui/MainState.h"
#include "ui_Setup.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <sys/stat.h>

namespace {

const QString MsgLimitReached =
    QStringLiteral("登録済みの資料リストの個数が規定数に達しています.\r\n処理を中止します.");
const QString MsgNoExistingList =
    QStringLiteral("登録可能な資料リストが選択されていません.\r\n処理を中止します.");
const QString MsgNoDocType = QStringLiteral("資料の種類が入力されていません.\r\n処理を中止します.");
const QString MsgConfigChanged = QStringLiteral(
    "設定ファイル Config.pwk は, 読み込んだ後に他のプログラムや別のウィンドウ, 他のコンピューター"
    "で変更されていました.\r\n\r\n上書きせずに読み込み直しました.\r\n内容を確かめてから, "
    "もう一度保存してください.");
const QString MsgNoRegisteredEntry =
    QStringLiteral("登録済みの資料リストが選択されていません.\r\n処理を中止します.");

// Field names for the message about text that code page 932 cannot hold.
const QString FieldDocType = QStringLiteral("種類");
const QString FieldDefaultList = QStringLiteral("デフォルト資料リスト");
const QString FieldRegLists = QStringLiteral("登録済みの資料リスト");
const QString FieldRegTypes = QStringLiteral("登録済みの種類");

QString NotCp932Message(const QString& fieldName) {
    return QStringLiteral("「") + fieldName +
           QStringLiteral("」にシフトJIS (コードページ 932) で表せない文字か改行が含まれています."
                          "\r\n処理を中止します.");
}

// A value for one line of Config.pwk: code page 932, and no byte that ends a line or the file.
std::optional<std::string> ConfigLine(const QString& text) {
    std::optional<std::string> bytes = codec::Encode(text);
    // Searching the bytes is sound because the second byte of a double-byte character in this code
    // page is 0x40 or higher, so none of these three can be half of a character.
    if (bytes && bytes->find_first_of("\r\n\x1a") != std::string::npos)
        return std::nullopt;
    return bytes;
}

// Both groups stop at the number of lines Config.pwk has for them.
static_assert(store::MaxRegLists == store::MaxDocTypes);
// HasRoom tests either box against this one number. Should the two limits ever differ, the
// assertion stops the build, and each box then needs a limit of its own.
constexpr int MaxEntries = store::MaxRegLists;

// A white arrow with a dark rim, so that it still shows on a light button.
QPixmap ArrowPixmap(bool up) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    // The points are written for the up arrow; the down arrow mirrors each row, so the tip at y =
    // 1 lands at 15 - 1 = 14.
    const auto at = [up](int x, int y) { return QPoint(x, up ? y : 15 - y); };
    const QPolygon arrow{at(7, 1),   at(8, 1),  at(14, 7), at(10, 7),
                         at(10, 14), at(5, 14), at(5, 7),  at(1, 7)};
    QPainter painter(&pixmap);
    painter.setPen(QColor(64, 64, 64));
    painter.setBrush(Qt::white);
    painter.drawPolygon(arrow);
    return pixmap;
}

// The box's entries but the empty ones.
void ShowEntries(const QComboBox& from, QListWidget* to) {
    for (int i = 0; i < from.count(); ++i)
        if (!from.itemText(i).isEmpty())
            to->addItem(from.itemText(i));
}

} // namespace

TfrmSetup::TfrmSetup(QWidget& mainWindow, platform::Platform& platform, TMainState& state,
                     QComboBox& listNameBox, QComboBox& docTypeBox)
    : TDialogBase(mainWindow, platform, Qt::Dialog), ui(std::make_unique<Ui::TfrmSetup>()),
      state_(state), listNameBox_(listNameBox), docTypeBox_(docTypeBox) {
    SetUpForm(ui.get());
    for (const std::string& name : store::FindListFiles(state_.InstallDir))
        existingLists_.Add(name);
    // The entries come from the main window's boxes and not from Config.pwk, so edits that were
    // applied but not saved show up again here.
    ShowEntries(listNameBox_, ui->lbxRegFileLists);
    ui->edtDefFileList->setText(codec::Decode(state_.DefaultListName));
    ui->edtDocType->clear();
    ShowEntries(docTypeBox_, ui->lbxRegDocTypes);
    const QString shared = platform::layout::SharedFolderLine(codec::FromFs(state_.InstallDir));
    ui->lblSharedFolder->setText(shared);
    ui->lblSharedFolder->setVisible(!shared.isEmpty());

    // setItemDelegate does not take ownership, so each delegate gets its box as parent and is
    // deleted with it.
    for (QListWidget* box : {ui->lbxExistFileLists, ui->lbxRegFileLists, ui->lbxRegDocTypes})
        box->setItemDelegate(new TFixedHeightDelegate(FormItemHeight, box));
    const QIcon up(ArrowPixmap(true));
    const QIcon down(ArrowPixmap(false));
    ui->BitBtnUp->setIcon(up);
    ui->BitBtnUp2->setIcon(up);
    ui->BitBtnDown->setIcon(down);
    ui->BitBtnDown2->setIcon(down);

    // The handlers share one signature without parameters, which lets a single loop connect them;
    // the checked flag of the clicked signal is dropped. A new button needs just a row here.
    const std::pair<QAbstractButton*, void (TfrmSetup::*)()> buttons[] = {
        {ui->btnRegister, &TfrmSetup::btnRegisterClick},
        {ui->btnDelete, &TfrmSetup::btnDeleteClick},
        {ui->btnClear, &TfrmSetup::btnClearClick},
        {ui->btnApply, &TfrmSetup::btnApplyClick},
        {ui->BitBtnUp, &TfrmSetup::BitBtnUpClick},
        {ui->BitBtnDown, &TfrmSetup::BitBtnDownClick},
        {ui->btnDefListName, &TfrmSetup::btnDefListNameClick},
        {ui->btnRegister2, &TfrmSetup::btnRegister2Click},
        {ui->btnDelete2, &TfrmSetup::btnDelete2Click},
        {ui->btnClear2, &TfrmSetup::btnClear2Click},
        {ui->btnApply2, &TfrmSetup::btnApply2Click},
        {ui->BitBtnUp2, &TfrmSetup::BitBtnUp2Click},
        {ui->BitBtnDown2, &TfrmSetup::BitBtnDown2Click},
        {ui->btnSave, &TfrmSetup::btnSaveClick},
    };
    for (const auto& [button, handler] : buttons)
        ConnectHandler(button, &QAbstractButton::clicked, this, handler);
    ConnectHandler(ui->btnCancel, &QPushButton::clicked, this, &TfrmSetup::reject);
}

// Defined here because the unique_ptr needs the complete Ui::TfrmSetup to delete it, and the
// header only declares that class.
TfrmSetup::~TfrmSetup() = default;

void TfrmSetup::Say(const QString& text) { Platform().ShowMessageCentered(this, text); }

bool TfrmSetup::HasRoom(const QListWidget* box) {
    // A Config.pwk of several blocks can bring more than seven; they get no more.
    if (box->count() < MaxEntries)
        return true;
    Say(MsgLimitReached);
    return false;
}

// Returns -1 once the message has been shown, so callers must test for a negative row and need no
// message of their own. It asks for the selection because a row can be current without being
// selected.
int TfrmSetup::SelectedRowOrSay(const QListWidget* box) {
    const QList<QListWidgetItem*> selected = box->selectedItems();
    if (!selected.isEmpty())
        return box->row(selected.first());
    Say(MsgNoRegisteredEntry);
    return -1;
}

void TfrmSetup::DeleteSelected(QListWidget* box) {
    const int row = SelectedRowOrSay(box);
    if (row < 0)
        return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete box->takeItem(row);
    // Removing a row can make its neighbour the current one. With nothing selected, a second press
    // of the delete button brings the message instead of deleting the next entry.
    box->setCurrentRow(-1);
    box->clearSelection();
}

void TfrmSetup::MoveSelected(QListWidget* box, int step) {
    const int row = SelectedRowOrSay(box);
    const int target = row + step;
    // The test of row cannot be left to the range test: with no selection and a step of +1, target
    // is -1 + 1 = 0, which looks valid. At either end of the list the move silently does nothing.
    if (row < 0 || target < 0 || target >= box->count())
        return;
    // The item is taken out before it is put back, so target counts in the shortened list and fits
    // both directions: in A B C, moving row 0 down leaves B C, and inserting at 1 gives B A C.
    box->insertItem(target, box->takeItem(row));
    // Selects the moved entry again, so that repeated presses carry the same one further.
    box->setCurrentRow(target);
}

void TfrmSetup::ApplyEntries(const QListWidget* from, QComboBox* to, const QString& text) {
    to->clear();
    for (int row = 0; row < from->count(); ++row)
        AppendComboItem(to, from->item(row)->text());
    // Emptying and refilling the box can change its edit text, so the wanted text is set last.
    to->setEditText(text);
}

// Keeps the order of the box. One entry that cannot be stored makes the whole result empty, so a
// caller never gets part of a list.
std::optional<std::vector<std::string>> TfrmSetup::EntriesForStore(const QListWidget* box,
                                                                   const QString& fieldName) {
    std::vector<std::string> entries;
    for (int row = 0; row < box->count(); ++row) {
        const QListWidgetItem* item = box->item(row);
        // Where the item yields bytes of its own, they are stored as they are; otherwise the shown
        // text is encoded and checked.
        if (std::optional<std::string> bytes = ListNameBytes(item)) {
            entries.push_back(std::move(*bytes));
            continue;
        }
        std::optional<std::string> encoded = ConfigLine(item->text());
        if (!encoded) {
            Say(NotCp932Message(fieldName));
            return std::nullopt;
        }
        entries.push_back(std::move(*encoded));
    }
    return entries;
}

void TfrmSetup::FormShow() {
    existingLists_.MoveInto(ui->lbxExistFileLists);
    ui->PageControl1->setCurrentWidget(ui->TabSheet1);
}

QPoint TfrmSetup::FramePlace(QSize frame) const {
    // The second centre is the distance from the frame's corner to its middle. For a work area of
    // 1920 x 1080 at the origin and a frame of 400 x 300 this gives (959, 539) - (199, 149) =
    // (760, 390).
    return platform::placement::WorkArea(*this).center() - QRect(QPoint(), frame).center();
}

void TfrmSetup::btnRegisterClick() {
    if (!HasRoom(ui->lbxRegFileLists))
        return;
    const QList<QListWidgetItem*> selected = ui->lbxExistFileLists->selectedItems();
    if (selected.isEmpty()) {
        Say(MsgNoExistingList);
        return;
    }
    // An item belongs to one list box at a time, so a copy is added, with the data the original
    // carries, and the existing list stays on offer.
    ui->lbxRegFileLists->addItem(selected.first()->clone());
}

void TfrmSetup::btnRegister2Click() {
    if (!HasRoom(ui->lbxRegDocTypes))
        return;
    const QString type = ui->edtDocType->text();
    if (type.isEmpty()) {
        Say(MsgNoDocType);
        return;
    }
    // Tested here so that the refusal comes while the text is still in the field. Saving tests
    // again, because entries taken over from the main window's box did not pass through here.
    if (!ConfigLine(type)) {
        Say(NotCp932Message(FieldDocType));
        return;
    }
    ui->lbxRegDocTypes->addItem(type);
}

void TfrmSetup::btnDeleteClick() { DeleteSelected(ui->lbxRegFileLists); }

void TfrmSetup::btnDelete2Click() { DeleteSelected(ui->lbxRegDocTypes); }

void TfrmSetup::btnClearClick() { ui->lbxRegFileLists->clear(); }

void TfrmSetup::btnClear2Click() { ui->lbxRegDocTypes->clear(); }

void TfrmSetup::BitBtnUpClick() { MoveSelected(ui->lbxRegFileLists, -1); }

void TfrmSetup::BitBtnUp2Click() { MoveSelected(ui->lbxRegDocTypes, -1); }

void TfrmSetup::BitBtnDownClick() { MoveSelected(ui->lbxRegFileLists, +1); }

void TfrmSetup::BitBtnDown2Click() { MoveSelected(ui->lbxRegDocTypes, +1); }

void TfrmSetup::btnApplyClick() {
    ApplyEntries(ui->lbxRegFileLists, &listNameBox_, codec::Decode(state_.CurrentListName));
}

void TfrmSetup::btnApply2Click() {
    // Read before ApplyEntries clears the box, so that the type the user sees there survives the
    // refill.
    const QString shown = docTypeBox_.currentText();
    ApplyEntries(ui->lbxRegDocTypes, &docTypeBox_, shown);
}

void TfrmSetup::btnDefListNameClick() {
    const int row = SelectedRowOrSay(ui->lbxRegFileLists);
    if (row >= 0)
        ui->edtDefFileList->setText(ui->lbxRegFileLists->item(row)->text());
}

void TfrmSetup::btnSaveClick() {
    // The three values are all converted before anything is written, so a refused one leaves the
    // file untouched and the dialog open.
    const std::optional<std::string> defaultName = ConfigLine(ui->edtDefFileList->text());
    if (!defaultName) {
        Say(NotCp932Message(FieldDefaultList));
        return;
    }
    const auto names = EntriesForStore(ui->lbxRegFileLists, FieldRegLists);
    if (!names)
        return;
    const auto types = EntriesForStore(ui->lbxRegDocTypes, FieldRegTypes);
    if (!types)
        return;
    // From here the dialog closes, even when writing fails; the failure is reported
    // while it is still open. Only a file changed elsewhere keeps it open, on that file.
    bool changed = false;
    RunHandler(this, [&] {
        try {
            state_.ConfigStamp = store::WriteConfig(state_.ConfigPath, *names, *defaultName, *types,
                                                    state_.ConfigStamp);
        } catch (const store::SavedUnflushed& saved) {
            // The exception brings the stamp of this save. Without keeping it, the next save would
            // compare the file with an outdated stamp. Rethrowing lets RunHandler report the
            // failure.
            state_.ConfigStamp = saved.stamp();
            throw;
        } catch (const store::ListChanged&) {
            // Noted in a flag instead of thrown on, so that RunHandler shows no exception report
            // and the code below can reload the file.
            changed = true;
        }
    });
    if (changed) {
        ShowConfigAgain();
        Say(MsgConfigChanged);
        return;
    }
    done(OK);
}

void TfrmSetup::ShowConfigAgain() {
    // The receiver appends entry by entry, so the old ones must go first. The main window's boxes
    // keep their contents until the user applies.
    ui->lbxRegFileLists->clear();
    ui->lbxRegDocTypes->clear();
    ui->edtDefFileList->clear();
    store::ConfigReceiver receiver;
    receiver.listName = [this](const std::string& name) {
        ui->lbxRegFileLists->addItem(codec::Decode(name));
    };
    receiver.docType = [this](const std::string& type) {
        ui->lbxRegDocTypes->addItem(codec::Decode(type));
    };
    receiver.defaultListName = [this](const std::string& name) {
        ui->edtDefFileList->setText(codec::Decode(name));
    };
    // The new stamp lets the next save succeed against the file as now shown. If reading throws,
    // the old stamp stays.
    RunHandler(this, [&] { state_.ConfigStamp = store::ReadConfig(state_.ConfigPath, receiver); });
}

void LoadSettings(TMainState& state, QComboBox& listNameBox, QComboBox& docTypeBox) {
    struct stat st {};
    if (stat(state.ConfigPath.c_str(), &st) != 0)
        store::CreateDefaultConfig(state.ConfigPath);
    // Asked again because creating the file may not have worked; then the boxes, the default name
    // and the stamp stay as they were.
    if (stat(state.ConfigPath.c_str(), &st) != 0)
        return;
    store::ConfigReceiver receiver;
    receiver.listName = [&listNameBox](const std::string& name) {
        AppendComboItem(&listNameBox, codec::Decode(name));
    };
    receiver.docType = [&docTypeBox](const std::string& type) {
        AppendComboItem(&docTypeBox, codec::Decode(type));
    };
    // Kept as the bytes from the file; the dialog decodes them for display.
    receiver.defaultListName = [&state](const std::string& name) { state.DefaultListName = name; };
    state.ConfigStamp = store::ReadConfig(state.ConfigPath, receiver);
}
