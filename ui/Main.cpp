#include "ui/Main.h"

#include "platform/Codec.h"
#include "platform/Platform.h"
#include "store/Config.h"
#include "store/Relocate.h"
#include "ui/About.h"
#include "ui/ListNames.h"
#include "ui/Open.h"
#include "ui/SaveAs.h"
#include "ui/Setup.h"
#include "ui/Shutter.h"
#include "ui/Window.h"
#include "ui_Main.h"
#include "ui_SaveAs.h"
#include "ui_Setup.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFocusFrame>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QUrl>
#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>

using store::MaxDocs;

namespace {

const QString kNotEntered =
    QStringLiteral("ファイル名 または ディレクトリ が入力されていません.\r\n\r\n処理を中止します.");
const QString kNoSelection = QStringLiteral(
    "資料が選択されていないので,処理を中止します.\r\n\r\n資料選択後,再試行してください.");
const QString kTooManyStop = QStringLiteral("既に") + QString::number(MaxDocs) +
                             QStringLiteral("個の資料が登録されています.\r\nこれ以上登録することは"
                                            "できません.\r\n\r\n処理を中止します.");
const QString kTooManyButRevise =
    QStringLiteral("既に") + QString::number(MaxDocs) +
    QStringLiteral("個の資料が登録されています.\r\nこれ以上登録すること"
                   "はできません.\r\n\r\nただし,登録を変更することは可能"
                   "です.");
const QString kFolderTooLong = QStringLiteral(
    "ディレクトリが127バイトを超えているため,登録できません.\r\n\r\n処理を中止します.");
const QString kReviseNoList =
    QStringLiteral("資料リストが存在しません.\r\n\r\n変更処理を中止します.");

constexpr int kRowHeight = 25;
constexpr int kRowWidth = 606;

void SetPanelColour(QWidget* panel, const QColor& colour) {
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colour);
    panel->setPalette(palette);
}

bool IsSelected(const QFrame* panel, const QColor& selection) {
    return panel->palette().color(QPalette::Window) == selection;
}

void SetTextColour(QWidget* control, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = control->palette();
    palette.setColor(role, colour);
    control->setPalette(palette);
}

// A dark desktop theme: light text on dark ground.
bool IsDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

QColor Mix(const QColor& a, const QColor& b, double share) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * share,
                            a.greenF() + (b.greenF() - a.greenF()) * share,
                            a.blueF() + (b.blueF() - a.blueF()) * share);
}

// A label's text as a screen reader should say it: no colon at its end.
QString SpokenName(QString text) {
    text = text.trimmed();
    while (text.endsWith(u':') || text.endsWith(u'：'))
        text.chop(1);
    return text;
}

const QString kMissingTip = QStringLiteral("ファイルが見つかりません");

bool IsFile(const QString& path) { return store::FileExists(codec::ToFs(path)); }

QString UnholdableText(const QString& field) {
    return QStringLiteral("「") + field +
           QStringLiteral("」に資料リストに記録できない文字が含まれています.\r\n\r\n"
                          "処理を中止します.");
}

QString NameChangedText(const std::string& listName, bool adding) {
    return QStringLiteral("資料リスト名:") + codec::Decode(listName) +
           (adding ? QStringLiteral(" が変更されたので,\r\n追加することができません.\r\n\r\n処理"
                                    "を中止します.")
                   : QStringLiteral(" が変更されたので,\r\n変更することができません.\r\n\r\n処理"
                                    "を中止します."));
}

} // namespace

TfrmMain::TfrmMain(platform::Platform& platform, QWidget* parent)
    : QMainWindow(parent), ui(new Ui::TfrmMain), platform_(platform),
      shutter_(std::make_unique<Shutter>(platform)) {
    static const bool substituted = [] {
        Q_INIT_RESOURCE(papyrell); // the icon, compiled into this static library
        QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
        return true;
    }();
    (void)substituted;
    // Set before the controls exist, so that none of them is laid out twice; the
    // form file cannot give character heights in pixels.
    setFont(FormFont(12));
    ui->setupUi(this);
    SetupForm();
    ConnectActions();
}

TfrmMain::~TfrmMain() { delete ui; }

// ---------------------------------------------------------------- form

void TfrmMain::SetupForm() {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    ui->centralwidget->setFixedSize(632, 535);
    // The laid-out place; start-up messages are placed against it until FormShow moves the window.
    move(247, 112);

    // Character heights other than the window's.
    for (QWidget* control :
         std::initializer_list<QWidget*>{ui->cmbListName, ui->btnNew, ui->edtDocFilename,
                                         ui->edtDocFolder, ui->cmbDocType, ui->edtDocMemo})
        control->setFont(FormFont(13));
    ui->edtDocNo->setFont(FormFont(16));
    ui->lblShield->setFont(FormFont(21, true));
    for (QLabel* label : findChildren<QLabel*>())
        label->adjustSize();
    ApplyTheme();
    ui->sbxDocList->viewport()->setAutoFillBackground(true);
    ui->sbxDocListContents->setAutoFillBackground(false);
    ui->pnlShield->setAutoFillBackground(true);
    // In the large size the list area lies over the entry panel and must hide it.
    ui->pnlDocList->setAutoFillBackground(true);

    // Three status panels of 475, 75 and 75 pixels; only the third is ever written. They
    // are placed by hand: the status bar's own layout would add margins and spacing and
    // push the total past the window's edge. The third takes the few pixels the window
    // has beyond 625, so that a two-digit total is not cut off.
    ui->StatusBar1->setFixedHeight(19);
    const int panelWidths[] = {475, 75, 632 - 475 - 75};
    int panelLeft = 0;
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel(ui->StatusBar1);
        panel->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        panel->setGeometry(panelLeft, 2, panelWidths[i], 16);
        panelLeft += panelWidths[i];
    }

    // Input method: on for the typed fields, off for the read-only ones.
    for (QWidget* control :
         std::initializer_list<QWidget*>{ui->edtDocNo, ui->edtDocFilename, ui->edtDocFolder})
        control->setAttribute(Qt::WA_InputMethodEnabled, false);
    for (QWidget* control :
         std::initializer_list<QWidget*>{ui->edtDocNo, ui->edtDocFilename, ui->edtDocFolder})
        control->setCursor(Qt::ArrowCursor);
    // Typed text stays as typed: no completion, Enter adds no entry.
    for (QComboBox* box : {ui->cmbListName, ui->cmbDocType}) {
        box->setCompleter(nullptr);
        box->setInsertPolicy(QComboBox::NoInsert);
    }
    // A drop anywhere on the window is the window's: no field takes dropped text.
    for (QWidget* control : findChildren<QWidget*>())
        control->setAcceptDrops(false);

    ui->updDocNo->SetRange(1, 100);
    ui->updDocNo->SetPosition(1);
    ui->updDocNo->SetAssociate(ui->edtDocNo);
    ui->updDocNo->OnChangingEx = [this](int newValue, TUpDown::Direction direction) {
        return updDocNoChangingEx(newValue, direction);
    };
    ui->updDocNo->OnClick = [this] { RunGuarded(&TfrmMain::updDocNoClick); };
    ui->edtDocNo->installEventFilter(this);

    auto* views = new QActionGroup(this);
    views->setExclusive(true);
    views->addAction(ui->ViewNormalSize1);
    views->addAction(ui->ViewLargeSize1);

    // Pop-up menus: PopupMenu10 has no items, so those controls show nothing at all.
    auto* popup1 = new QMenu(this);
    popup1->setObjectName(QStringLiteral("PopupMenu1"));
    popup1->addActions({ui->DataAdd1, ui->DataRevise1});
    popup1->addSeparator();
    popup1->addAction(ui->DataListRefresh1);
    popup1->addSeparator();
    popup1->addAction(ui->OptionSetup1);
    auto* popup2 = new QMenu(this);
    popup2->setObjectName(QStringLiteral("PopupMenu2"));
    popup2->addAction(ui->PopupDocOpen1);
    popup2->addSeparator();
    popup2->addAction(ui->PopupDocDeselect1);
    popup2->addSeparator();
    popup2->addAction(ui->PopupDocDelete1);
    auto* popup10 = new QMenu(this);
    popup10->setObjectName(QStringLiteral("PopupMenu10"));
    const auto attach = [](QWidget* control, QMenu* menu) {
        control->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(control, &QWidget::customContextMenuRequested, menu,
                [control, menu](const QPoint& at) { menu->popup(control->mapToGlobal(at)); });
    };
    attach(ui->pnlMain, popup1);
    attach(ui->GroupBox1, popup1);
    attach(ui->pnlDocList, popup2);
    for (QWidget* control : std::initializer_list<QWidget*>{
             ui->edtDocNo, ui->updDocNo, ui->btnNew, ui->edtDocFilename, ui->btnDocSelect,
             ui->edtDocFolder, ui->cmbDocType, ui->edtDocMemo, ui->cmbListName,
             ui->cmbDocType->lineEdit(), ui->cmbListName->lineEdit(), ui->StatusBar1})
        control->setContextMenuPolicy(Qt::PreventContextMenu);

    // A screen reader names each field after its label.
    for (QLabel* label : findChildren<QLabel*>())
        if (QWidget* field = label->buddy())
            field->setAccessibleName(SpokenName(label->text()));
    // The rows are one stop of the keyboard; the arrow keys move the selection.
    ui->sbxDocList->installEventFilter(this);
    listFocus_ = new QFocusFrame(this);
    listFocus_->setObjectName(QStringLiteral("sbxDocListFocus"));
    // The one key of the desktop's own: F1 anywhere in the window.
    ui->HelpContents1->setShortcut(QKeySequence(Qt::Key_F1));
    ui->HelpContents1->setShortcutContext(Qt::WindowShortcut);

    ui->pnlShield->raise();
    ui->pnlDocList->raise();
    // A single fixed frame: the window cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmMain::ApplyTheme() {
    const QPalette desktop = palette();
    QColor listArea(166, 202, 240);
    QColor dropBack = Qt::white;
    selectionColour_ = SelectedColor;
    missingColour_ = QColor(192, 0, 0);
    if (IsDark(desktop)) {
        // The light colours of the layout would leave white text on white or sky blue.
        listArea = Mix(desktop.color(QPalette::Base), desktop.color(QPalette::Highlight), 0.3);
        dropBack = desktop.color(QPalette::Base);
        SetTextColour(ui->Label5, QPalette::WindowText, desktop.color(QPalette::Text));
        selectionColour_ = desktop.color(QPalette::Highlight);
        missingColour_ = QColor(255, 140, 140);
    }
    SetTextColour(ui->lblShield, QPalette::WindowText, Qt::white);
    ui->Label5->setAutoFillBackground(true);
    SetPanelColour(ui->Label5, dropBack);
    SetPanelColour(ui->sbxDocList, listArea);
    SetPanelColour(ui->sbxDocList->viewport(), listArea);
}

void TfrmMain::ConnectActions() {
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
    };
    for (const auto& [action, handler] : commands)
        ConnectHandler(action, &QAction::triggered, this, handler);
    connect(ui->btnNew, &QPushButton::clicked, ui->DataNewEntry1, &QAction::trigger);
    connect(ui->btnUpdateDisplay, &QPushButton::clicked, ui->DataListRefresh1, &QAction::trigger);
    ConnectHandler(ui->btnDocSelect, &QPushButton::clicked, this, &TfrmMain::btnDocSelectClick);
    // A pick from the list, and the user's own typing; text set by the program runs neither.
    ConnectHandler(ui->cmbListName, &QComboBox::activated, this, &TfrmMain::cmbListNameSelect);
    ConnectHandler(ui->cmbListName->lineEdit(), &QLineEdit::textEdited, this,
                   &TfrmMain::cmbListNameChange);
}

void TfrmMain::RunGuarded(void (TfrmMain::*handler)()) {
    RunHandler(this, [this, handler] { (this->*handler)(); });
}

// ---------------------------------------------------------------- shared operations

QPoint TfrmMain::MessagePoint() const { return MessagePointOf(*this); }

void TfrmMain::Message(const QString& text) { platform_.ShowMessage(this, text, MessagePoint()); }

bool TfrmMain::Ask(const QString& text) {
    return platform_.Confirm(this, text, MessagePoint()) == platform::Answer::Ok;
}

void TfrmMain::ShowDocTotal() {
    State.CountDocs();
    findChild<QLabel*>(QStringLiteral("StatusBar1Panel2"))
        ->setText(QStringLiteral("データ総数: ") + QString::number(State.DocCount));
}

void TfrmMain::ClearEntryFields() {
    ui->edtDocFilename->clear();
    ui->edtDocFolder->clear();
    ui->cmbDocType->setEditText(QString());
    ui->edtDocMemo->clear();
}

void TfrmMain::ResetEntryPanel() {
    SetDocNoPosition(1);
    ClearEntryFields();
}

void TfrmMain::SetDocNoPosition(int value) { ui->updDocNo->SetPosition(value); }

int TfrmMain::DocNoPosition() const { return ui->updDocNo->Position(); }

void TfrmMain::AppendComboItem(QComboBox* box, const QString& text) {
    ::AppendComboItem(box, text);
}

bool TfrmMain::ListNameLess(const QString& a, const QString& b) { return ::ListNameLess(a, b); }

std::string TfrmMain::ListNameText() const {
    return codec::Encode(ui->cmbListName->currentText()).value_or(std::string());
}

bool TfrmMain::ListNameBoxShowsCurrent() const {
    const auto shown = codec::Encode(ui->cmbListName->currentText());
    return shown && *shown == State.CurrentListName;
}

void TfrmMain::SetListNameText(const std::string& name) {
    ui->cmbListName->setEditText(codec::Decode(name));
}

bool TfrmMain::ListFileExists(const std::string& name) const {
    return store::ListFileExists(State.InstallDir, name);
}

std::optional<TfrmMain::EntryTexts> TfrmMain::EntryTextsForStore() {
    const std::pair<QString, QString> fields[] = {
        {ui->edtDocFilename->text(), QStringLiteral("資料のファイル名")},
        {ui->edtDocFolder->text(), QStringLiteral("ディレクトリ")},
        {ui->cmbDocType->currentText(), QStringLiteral("資料の種類")},
        {ui->edtDocMemo->text(), QStringLiteral("資料の説明")},
    };
    std::string bytes[4];
    for (int i = 0; i < 4; ++i) {
        auto encoded = codec::Encode(fields[i].first);
        if (!encoded) {
            Message(UnholdableText(fields[i].second));
            return std::nullopt;
        }
        bytes[i] = std::move(*encoded);
    }
    return EntryTexts{bytes[0], bytes[1], bytes[2], bytes[3]};
}

// ---------------------------------------------------------------- start-up

void TfrmMain::FormCreate() {
    ui->cmbListName->setEditText(QString());
    ClearEntryFields();
    State.InstallDir = codec::ToFs(platform_.DataDir());
    State.ConfigPath = State.InstallDir + "/Config.pwk";
    store::RemoveLeftoverTempFiles(State.InstallDir);
    struct stat st {};
    if (stat(State.ConfigPath.c_str(), &st) != 0)
        store::CreateDefaultConfig(State.ConfigPath);
    if (stat(State.ConfigPath.c_str(), &st) == 0) {
        store::ConfigReceiver receiver;
        receiver.listName = [this](const std::string& name) {
            AppendComboItem(ui->cmbListName, codec::Decode(name));
        };
        receiver.docType = [this](const std::string& type) {
            AppendComboItem(ui->cmbDocType, codec::Decode(type));
        };
        receiver.defaultListName = [this](const std::string& name) {
            State.DefaultListName = name;
        };
        store::ReadConfig(State.ConfigPath, receiver);
    }
    std::vector<std::string> found = store::FindListFiles(State.InstallDir);
    if (found.empty()) {
        State.CurrentListName.clear();
        SetListNameText(State.CurrentListName);
        ResetEntryPanel();
        ShowDocTotal();
        ui->pnlShield->hide();
        FRowCount = State.DocCount;
    } else {
        if (!State.DefaultListName.empty()) {
            State.CurrentListName = State.DefaultListName;
        } else {
            State.CurrentListName = FirstListName(found);
        }
        SetListNameText(State.CurrentListName);
        store::LoadDocList(State.DocList, State.InstallDir, State.CurrentListName,
                           store::Access::ReadOnly);
        ShowDocTotal();
        if (State.DocCount == 0) {
            ResetEntryPanel();
        } else {
            ShowDocInEntry(State.DocList, State.DocCount);
            BuildDocRows(State.DocList, State.DocCount);
        }
        ui->pnlShield->hide();
        FRowCount = State.DocCount;
    }
    dropsAccepted_ = true;
    setAcceptDrops(true);
}

void TfrmMain::FormShow() {
    move(0, 0);
    ui->pnlDocList->setGeometry(1, 205, 628, 330);
    ScrollRowsToEnd();
    if (const QScreen* shown = screen())
        FitToScreen(shown->availableGeometry());
}

void TfrmMain::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // The window manager frames the window after it is shown: look again with the frame.
    if (shown_)
        if (const QScreen* shown = screen())
            FitToScreen(shown->availableGeometry());
}

void TfrmMain::FitToScreen(const QRect& available) {
    if (findChild<QScrollArea*>(QStringLiteral("scrCentral")))
        return;
    // The frame's size is known only once the window manager has framed the window.
    const QSize room = available.size() - (frameGeometry().size() - geometry().size());
    const QSize needed = sizeHint();
    if (needed.width() <= room.width() && needed.height() <= room.height())
        return;
    // A fixed layout at a large scale: the menu and the status bar stay, the rest scrolls.
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("scrCentral"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(false);
    scroller->setWidget(takeCentralWidget());
    setCentralWidget(scroller);
    layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const bool tallCut = needed.height() > room.height();
    const bool wideCut = needed.width() > room.width();
    setFixedSize(std::min(needed.width() + (tallCut ? bar : 0), room.width()),
                 std::min(needed.height() + (wideCut ? bar : 0), room.height()));
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TfrmMain::FileExit1Execute() {
    if (helpShown_) {
        helpShown_ = false;
        platform_.QuitHelp();
    }
    close();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // The help window belongs to this run; it must not keep the program alive.
    if (helpShown_) {
        helpShown_ = false;
        platform_.QuitHelp();
    }
    QMainWindow::closeEvent(event);
}

// ---------------------------------------------------------------- rows view

void TfrmMain::BuildDocRows(const store::TDocList& list, int count) {
    count = std::clamp(count, 0, MaxDocs);
    for (auto* rows : {&RowNoEdits, &RowFilenameEdits, &RowTypeEdits, &RowMemoEdits})
        rows->resize(count);
    RowPanels.resize(count);
    QWidget* box = ui->sbxDocListContents;
    const QColor face = palette().color(QPalette::Window);
    QFont fieldFont = font();
    fieldFont.setPointSize(10);
    struct Column {
        QVector<QLineEdit*>* edits;
        int left, width;
        QString name;
    };
    const Column columns[] = {{&RowNoEdits, 5, 40, QStringLiteral("資料番号")},
                              {&RowFilenameEdits, 50, 175, QStringLiteral("資料のファイル名")},
                              {&RowTypeEdits, 230, 100, QStringLiteral("資料の種類")},
                              {&RowMemoEdits, 335, 245, QStringLiteral("資料の説明")}};
    for (int i = 0; i < count; ++i) {
        auto* panel = new QFrame(box);
        // The fields take the panel's font when they are put on it.
        panel->setFont(fieldFont);
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setLineWidth(1);
        panel->setGeometry(0, i * kRowHeight, kRowWidth, kRowHeight);
        panel->setAutoFillBackground(true);
        SetPanelColour(panel, face);
        panel->setFocusPolicy(Qt::NoFocus);
        panel->setContextMenuPolicy(Qt::NoContextMenu); // the list area's menu
        panel->installEventFilter(this);
        RowPanels[i] = panel;
        for (const Column& column : columns) {
            auto* field = new QLineEdit(panel);
            field->setGeometry(column.left, 2, column.width, 20);
            field->setReadOnly(true);
            field->setFocusPolicy(Qt::NoFocus);
            field->setCursor(Qt::ArrowCursor);
            field->setAttribute(Qt::WA_InputMethodEnabled, false);
            field->setAcceptDrops(false);
            field->setContextMenuPolicy(Qt::NoContextMenu);
            field->installEventFilter(this);
            field->setAccessibleName(column.name + u' ' + QString::number(i + 1));
            (*column.edits)[i] = field;
        }
    }
    for (int i = 0; i < count; ++i) {
        const store::TDocRecord& record = list[i];
        RowNoEdits[i]->setText(QString::number(record.DocNo));
        RowFilenameEdits[i]->setText(codec::Decode(record.DocFilename.value()));
        RowTypeEdits[i]->setText(codec::Decode(record.DocType.value()));
        RowMemoEdits[i]->setText(codec::Decode(record.DocMemo.value()));
        // Only a sign: the registration stays as it is, the user decides what to do.
        if (!IsFile(codec::Decode(record.DocFolder.value() + "/" + record.DocFilename.value()))) {
            SetTextColour(RowFilenameEdits[i], QPalette::Text, missingColour_);
            RowFilenameEdits[i]->setToolTip(kMissingTip);
        }
        // setText leaves the cursor at the end, which scrolls a long text to its end.
        for (auto* rows : {&RowNoEdits, &RowFilenameEdits, &RowTypeEdits, &RowMemoEdits})
            (*rows)[i]->setCursorPosition(0);
        RowPanels[i]->show();
    }
    box->resize(kRowWidth, count * kRowHeight);
    ScrollRowsToEnd();
}

void TfrmMain::FreeDocRows(int count) {
    for (int i = std::min<int>(count, RowPanels.size()) - 1; i >= 0; --i) {
        delete RowNoEdits[i];
        delete RowFilenameEdits[i];
        delete RowTypeEdits[i];
        delete RowMemoEdits[i];
        delete RowPanels[i];
    }
}

void TfrmMain::ScrollRowsToEnd() {
    // The range is set here as well: before the window is shown the scroll box
    // has not yet heard of its content's new size.
    QScrollBar* bar = ui->sbxDocList->verticalScrollBar();
    const int range = std::max(0, ui->sbxDocListContents->height() -
                                      ui->sbxDocList->maximumViewportSize().height());
    bar->setRange(0, range);
    bar->setValue(bar->maximum());
}

void TfrmMain::UndoIfWriteFails(const std::function<void()>& change) {
    const TMainState state = State;
    QLabel* total = findChild<QLabel*>(QStringLiteral("StatusBar1Panel2"));
    const QString totalText = total->text();
    const QString listName = ui->cmbListName->currentText();
    const int number = DocNoPosition();
    const QString entry[] = {ui->edtDocFilename->text(), ui->edtDocFolder->text(),
                             ui->cmbDocType->currentText(), ui->edtDocMemo->text()};
    const int rows = FRowCount;
    int selected = -1;
    for (int i = 0; i < FRowCount; ++i)
        if (IsSelected(RowPanels[i], selectionColour_))
            selected = i;
    const int scrolled = ui->sbxDocList->verticalScrollBar()->value();
    try {
        change();
    } catch (...) {
        // The file still holds what the user last saw confirmed; so must the window,
        // or a later command would write a state nobody saw.
        State = state;
        total->setText(totalText);
        ui->cmbListName->setEditText(listName);
        SetDocNoPosition(number);
        ui->edtDocFilename->setText(entry[0]);
        ui->edtDocFolder->setText(entry[1]);
        ui->cmbDocType->setEditText(entry[2]);
        ui->edtDocMemo->setText(entry[3]);
        if (FRowCount != rows) {
            FreeDocRows(FRowCount);
            BuildDocRows(State.DocList, rows);
            FRowCount = rows;
            if (selected >= 0)
                SetPanelColour(RowPanels[selected], selectionColour_);
            ui->sbxDocList->verticalScrollBar()->setValue(scrolled);
        }
        ui->pnlShield->hide();
        throw;
    }
}

void TfrmMain::ShowShield(const QString& caption) {
    if (!caption.isEmpty())
        ui->lblShield->setText(caption);
    ui->pnlShield->show();
    ui->pnlShield->repaint();
}

void TfrmMain::DataListRefresh1Execute() {
    ShowShield(QString());
    if (FRowCount != 0)
        FreeDocRows(FRowCount);
    FRowCount = 0;
    ShowDocTotal();
    if (State.DocCount != 0)
        BuildDocRows(State.DocList, State.DocCount);
    ui->pnlShield->hide();
    FRowCount = State.DocCount;
}

QFrame* TfrmMain::RowPanelOf(QObject* field) const {
    return qobject_cast<QFrame*>(field ? field->parent() : nullptr);
}

void TfrmMain::RowClick(QLineEdit* sender) {
    int number = 0;
    const QFrame* clicked = RowPanelOf(sender);
    const QColor face = palette().color(QPalette::Window);
    for (int i = 0; i < FRowCount; ++i) {
        if (RowPanels[i] == clicked) {
            SetPanelColour(RowPanels[i], selectionColour_);
            number = State.DocList[i].DocNo;
        } else {
            SetPanelColour(RowPanels[i], face);
        }
    }
    if (number != 0)
        ShowDocInEntry(State.DocList, number);
}

void TfrmMain::RowDblClick(QFrame* sender) {
    const QColor face = palette().color(QPalette::Window);
    for (int i = 0; i < FRowCount; ++i)
        if (IsSelected(RowPanels[i], selectionColour_))
            SetPanelColour(RowPanels[i], face);
    QString path;
    for (int i = 0; i < FRowCount; ++i) {
        if (RowPanels[i] == sender) {
            const store::TDocRecord& record = State.DocList[i];
            path = codec::Decode(record.DocFolder.value() + "/" + record.DocFilename.value());
            SetPanelColour(RowPanels[i], selectionColour_);
            break;
        }
    }
    if (!path.isEmpty())
        OpenDocument(path);
}

void TfrmMain::PopupDocOpen1Execute() {
    for (int i = 0; i < FRowCount; ++i) {
        if (IsSelected(RowPanels[i], selectionColour_)) {
            const store::TDocRecord& record = State.DocList[i];
            OpenDocument(
                codec::Decode(record.DocFolder.value() + "/" + record.DocFilename.value()));
            return;
        }
    }
    Message(kNoSelection);
}

void TfrmMain::PopupDocDeselect1Execute() {
    const QColor face = palette().color(QPalette::Window);
    for (int i = 0; i < FRowCount; ++i)
        if (IsSelected(RowPanels[i], selectionColour_))
            SetPanelColour(RowPanels[i], face);
}

void TfrmMain::OpenDocument(const QString& path) {
    if (path.isEmpty()) {
        Message(QStringLiteral("資料が何も指定されていません.\r\n\r\n処理を中止します."));
        return;
    }
    if (IsFile(path)) {
        platform_.ShellOpen(this, path, [this, path] {
            RunHandler(this, [this, path] {
                Message(QStringLiteral("次の資料を開くことができませんでした.\r\n\r\n") + path);
            });
        });
        return;
    }
    const int slot = MarkedSlotWithPath(path);
    if (slot < 0)
        Message(QStringLiteral("指定された資料が存在しません.\r\n\r\n処理を中止します."));
    else if (!lookingForMovedDoc_)
        LookForMovedDoc(slot, path);
}

// ---------------------------------------------------------------- moved documents

int TfrmMain::MarkedSlotWithPath(const QString& path) const {
    for (int i = 0; i < FRowCount; ++i) {
        const store::TDocRecord& record = State.DocList[i];
        if (IsSelected(RowPanels[i], selectionColour_) &&
            codec::Decode(record.DocFolder.value() + "/" + record.DocFilename.value()) == path)
            return i;
    }
    return -1;
}

void TfrmMain::LookForMovedDoc(int slot, const QString& missing) {
    if (!Ask(QStringLiteral("指定された資料が存在しません.\r\n\r\n") + missing +
             QStringLiteral("\r\n\r\n別の場所を探しますか？")))
        return;
    const QString chosen = platform_.ChooseFolder(this, QDir::homePath());
    if (chosen.isEmpty())
        return;
    const std::string oldFolder = State.DocList[slot].DocFolder.value();
    const std::string fileName = State.DocList[slot].DocFilename.value();
    store::SearchResult result;
    {
        // The busy box lets events through; none of them may start this search again.
        lookingForMovedDoc_ = true;
        const struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{lookingForMovedDoc_};
        const auto busy =
            platform_.StartBusy(this, QStringLiteral("資料を探しています・・・\r\n\r\n") + chosen);
        result = store::FindMovedDoc(oldFolder, fileName, codec::ToFs(chosen),
                                     [&busy](int) { return busy->Continue(); });
    }
    if (result.status == store::SearchStatus::Cancelled)
        return;
    if (result.status == store::SearchStatus::NotFound) {
        Message(QStringLiteral("資料は見つかりませんでした.\r\n\r\n探したフォルダー: ") + chosen +
                (result.cutShort
                     ? QStringLiteral("\r\n(フォルダーが多すぎるため,途中までしか探していません.)")
                     : QString()));
        return;
    }
    const QString found = codec::FromFs(result.folder.path) + u'/' + codec::Decode(fileName);
    const QString where = QStringLiteral("資料が見つかりました.\r\n\r\n") + found;
    State.CountDocs();
    const std::vector<store::MovedDoc> others = store::FindMovedAlongside(
        State.DocList, State.DocCount, slot, oldFolder, result.folder.path);
    std::vector<store::MovedDoc> moved{{slot, result.folder}};
    if (others.empty()) {
        if (!Ask(where + QStringLiteral("\r\n\r\nこの資料の登録を更新しますか？")))
            return;
    } else {
        const QString count = QString::number(others.size());
        const int choice = platform_.Choose(
            this,
            where + QStringLiteral("\r\n\r\n同じフォルダーにあった他の資料 ") + count +
                QStringLiteral(" 個も,新しい場所で見つかりました.\r\n登録を更新しますか？"),
            {QStringLiteral("この資料だけ(&O)"), QStringLiteral("全部 (") +
                                                     QString::number(others.size() + 1) +
                                                     QStringLiteral(" 個)(&A)")},
            MessagePoint());
        if (choice < 0)
            return;
        if (choice == 1)
            moved.insert(moved.end(), others.begin(), others.end());
    }
    if (ReviseFolders(moved))
        OpenDocument(found);
}

bool TfrmMain::ReviseFolders(const std::vector<store::MovedDoc>& moved) {
    if (!ListNameBoxShowsCurrent()) {
        Message(NameChangedText(State.CurrentListName, false));
        return false;
    }
    if (!ListFileExists(State.CurrentListName)) {
        Message(kReviseNoList);
        return false;
    }
    for (const store::MovedDoc& doc : moved) {
        if (doc.folder.fit == store::FolderFit::NotHoldable) {
            Message(UnholdableText(QStringLiteral("ディレクトリ")));
            return false;
        }
        if (doc.folder.fit == store::FolderFit::TooLong) {
            Message(kFolderTooLong);
            return false;
        }
    }
    UndoIfWriteFails([&] {
        const int shown = DocNoPosition();
        for (const store::MovedDoc& doc : moved) {
            const store::TDocRecord record = State.DocList[doc.index];
            store::FillDocSlot(State.DocList, doc.index, record.DocNo, record.DocFilename.value(),
                               *doc.folder.bytes, record.DocType.value(), record.DocMemo.value());
            // A later revise of the panel must not write the old folder back.
            if (shown == doc.index + 1 &&
                ui->edtDocFolder->text() == codec::Decode(record.DocFolder.value()))
                ui->edtDocFolder->setText(codec::Decode(*doc.folder.bytes));
        }
        store::SaveDocList(State.DocList, State.InstallDir, State.CurrentListName);
    });
    ShowDocTotal();
    DataListRefresh1Execute();
    Message(QStringLiteral("資料リスト: ") + codec::Decode(State.CurrentListName) +
            QStringLiteral("\r\nのデータを変更しました."));
    return true;
}

void TfrmMain::ViewLargeSize1Execute() {
    ui->pnlDocList->setGeometry(1, 29, 628, 501);
    ui->sbxDocList->resize(610, 454);
    ScrollRowsToEnd();
    ui->pnlShield->resize(608, 451);
    ui->ViewLargeSize1->setChecked(true);
    ui->ViewNormalSize1->setChecked(false);
}

void TfrmMain::ViewNormalSize1Execute() {
    ui->pnlShield->resize(608, 277);
    ui->sbxDocList->resize(610, 280);
    ui->pnlDocList->setGeometry(1, 203, 628, 327);
    ScrollRowsToEnd();
    ui->ViewLargeSize1->setChecked(false);
    ui->ViewNormalSize1->setChecked(true);
}

int TfrmMain::SelectedRow() const {
    for (int i = 0; i < FRowCount; ++i)
        if (IsSelected(RowPanels[i], selectionColour_))
            return i;
    return -1;
}

// The keys of the rows, when the list area has the focus. Each does what the mouse or
// the pop-up menu does, through the same handler.
bool TfrmMain::RowKeyPress(const QKeyEvent& key) {
    const int selected = SelectedRow();
    const bool shifted = key.modifiers() & Qt::ShiftModifier;
    switch (key.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (FRowCount == 0)
            return true;
        const bool down = key.key() == Qt::Key_Down;
        // With no selection the first key picks the row at that end of the list.
        const int next = selected < 0 ? (down ? 0 : FRowCount - 1)
                                      : std::clamp(selected + (down ? 1 : -1), 0, FRowCount - 1);
        if (next != selected) {
            QLineEdit* field = RowFilenameEdits[next];
            RunHandler(this, [this, field] { RowClick(field); });
            ui->sbxDocList->ensureWidgetVisible(RowPanels[next], 0, 0);
        }
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (selected >= 0) {
            QFrame* panel = RowPanels[selected];
            RunHandler(this, [this, panel] { RowDblClick(panel); });
        } else {
            ui->PopupDocOpen1->trigger();
        }
        return true;
    case Qt::Key_Delete:
        ui->PopupDocDelete1->trigger();
        return true;
    case Qt::Key_F10:
        if (!shifted)
            return false;
        [[fallthrough]];
    case Qt::Key_Menu: {
        // Under the selected row, as the mouse would show it there.
        QWidget* at = selected >= 0 ? static_cast<QWidget*>(RowFilenameEdits[selected])
                                    : ui->sbxDocList->viewport();
        findChild<QMenu*>(QStringLiteral("PopupMenu2"))
            ->popup(at->mapToGlobal(QPoint(0, at->height())));
        return true;
    }
    default:
        return false;
    }
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->sbxDocList) {
        if (event->type() == QEvent::KeyPress)
            return RowKeyPress(*static_cast<QKeyEvent*>(event));
        // The rows show the selection, not the focus: the frame shows where the keys go.
        if (event->type() == QEvent::FocusIn)
            listFocus_->setWidget(ui->sbxDocList);
        else if (event->type() == QEvent::FocusOut)
            listFocus_->setWidget(nullptr);
    }
    if (watched == ui->edtDocNo && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            ui->updDocNo->Step(key == Qt::Key_Up ? TUpDown::Up : TUpDown::Down);
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        auto* panel = qobject_cast<QFrame*>(watched);
        if (panel && RowPanels.contains(panel) &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            RunHandler(this, [this, panel] { RowDblClick(panel); });
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* field = qobject_cast<QLineEdit*>(watched);
        if (field && RowPanels.contains(RowPanelOf(field)) &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            field->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            RunHandler(this, [this, field] { RowClick(field); });
            return false;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- entry panel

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
    ui->edtDocFilename->setText(codec::Decode(record.DocFilename.value()));
    ui->edtDocFolder->setText(codec::Decode(record.DocFolder.value()));
    ui->cmbDocType->setEditText(codec::Decode(record.DocType.value()));
    ui->edtDocMemo->setText(codec::Decode(record.DocMemo.value()));
    return true;
}

bool TfrmMain::updDocNoChangingEx(int /*newValue*/, int direction) {
    if (direction != TUpDown::Up)
        return true;
    State.CountDocs();
    const int position = DocNoPosition();
    return position != MaxDocs && position != State.DocCount + 1;
}

void TfrmMain::updDocNoClick() {
    const int number = DocNoPosition();
    if (number >= 1 && number <= MaxDocs && store::IsDocSlotUsed(State.DocList, number - 1)) {
        try {
            // A slot that cannot be shown leaves no other registration's texts under this number.
            if (!ShowDocInEntry(State.DocList, number))
                ClearEntryFields();
        } catch (...) {
            // The panel keeps the texts it showed, so its number goes back with them:
            // a revise must never write one registration's texts over another.
            SetDocNoPosition(ui->updDocNo->PreviousPosition());
            throw;
        }
    } else {
        ClearEntryFields();
    }
    ui->btnDocSelect->setFocus();
}

bool TfrmMain::TakeEntryPath(const QString& path) {
    const auto bytes = codec::Encode(path);
    if (!bytes) {
        Message(
            QStringLiteral("ファイル名またはディレクトリに,資料リストに記録できない文字が含まれて"
                           "います.\r\n\r\n処理を中止します."));
        return false;
    }
    const store::PathParts parts = store::SplitPath(*bytes);
    if (parts.name.size() > decltype(store::TDocRecord::DocFilename)::Capacity) {
        Message(
            QStringLiteral("ファイル名が31バイトを超えているため,登録できません.\r\n\r\n処理を中止"
                           "します."));
        return false;
    }
    if (parts.folder.size() > decltype(store::TDocRecord::DocFolder)::Capacity) {
        Message(kFolderTooLong);
        return false;
    }
    ui->edtDocFilename->setText(codec::Decode(parts.name));
    ui->edtDocFolder->setText(codec::Decode(parts.folder));
    return true;
}

void TfrmMain::btnDocSelectClick() {
    State.CountDocs();
    if (State.DocCount >= MaxDocs)
        Message(kTooManyButRevise);
    const QString path = platform_.ChooseFile(this, platform_.DocumentDir());
    if (IsFile(path))
        TakeEntryPath(path);
}

void TfrmMain::WMDropFiles(const QStringList& paths) {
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

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
    if (dropsAccepted_ && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
    if (!dropsAccepted_ || !event->mimeData()->hasUrls())
        return;
    QStringList paths;
    // A URL that is not a local file names no existing file.
    for (const QUrl& url : event->mimeData()->urls())
        paths << (url.isLocalFile() ? url.toLocalFile() : QString());
    event->acceptProposedAction();
    // After the drop has ended: a message box must not hold the drag source waiting.
    QMetaObject::invokeMethod(
        this, [this, paths] { RunHandler(this, [this, paths] { WMDropFiles(paths); }); },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------- add, revise, delete

void TfrmMain::DataAdd1Execute() { AddOrRevise(true, true); }

void TfrmMain::DataRevise1Execute() { AddOrRevise(false, true); }

void TfrmMain::AddOrRevise(bool adding, bool mayHandOver) {
    if (ui->edtDocFilename->text().isEmpty() || ui->edtDocFolder->text().isEmpty()) {
        Message(kNotEntered);
        return;
    }
    if (!ListNameBoxShowsCurrent()) {
        Message(NameChangedText(State.CurrentListName, adding));
        return;
    }
    if (!ListFileExists(State.CurrentListName)) {
        if (!adding) {
            Message(kReviseNoList);
        } else if (Ask(QStringLiteral(
                       "資料リストが存在しません.\r\n\r\n新規リストを作成して保存しますか？"))) {
            FileSaveAs1Execute();
        }
        return;
    }
    const int number = DocNoPosition();
    if (number < 1 || number > MaxDocs)
        throw std::out_of_range("資料No. " + std::to_string(number) + " は登録できる範囲外です.");
    const bool used = store::IsDocSlotUsed(State.DocList, number - 1);
    if (mayHandOver && used == adding) {
        AddOrRevise(!adding, false);
        return;
    }
    const auto texts = EntryTextsForStore();
    if (!texts)
        return;
    UndoIfWriteFails([&] {
        store::FillDocSlot(State.DocList, number - 1, ui->edtDocNo->text().toInt(), texts->fileName,
                           texts->folder, texts->docType, texts->memo);
        store::SaveDocList(State.DocList, State.InstallDir, State.CurrentListName);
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
    if (ui->edtDocNo->text() == QString::number(next) && !ui->edtDocFilename->text().isEmpty() &&
        !ui->edtDocFolder->text().isEmpty())
        DataAdd1Execute();
    SetDocNoPosition(State.DocCount + 1);
    ClearEntryFields();
    ui->btnDocSelect->setFocus();
}

void TfrmMain::PopupDocDelete1Execute() {
    int p = 0;
    for (int i = 0; i < FRowCount; ++i)
        if (IsSelected(RowPanels[i], selectionColour_))
            p = i + 1;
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
        const int rows = FRowCount;
        FreeDocRows(rows);
        // No row exists until the rebuild below; a command that stops on an error
        // must not leave handlers reading destroyed rows.
        FRowCount = 0;
        store::RemoveDocSlot(State.DocList, p - 1, rows);
        store::SaveDocList(State.DocList, State.InstallDir, State.CurrentListName);
    });
    ShowDocTotal();
    if (State.DocCount == 0)
        ResetEntryPanel();
    else if (!ShowDocInEntry(State.DocList, p))
        ClearEntryFields(); // the texts shown may be those of the deleted registration
    ShowShield(QStringLiteral("更新中・・・"));
    if (State.DocCount != 0)
        BuildDocRows(State.DocList, State.DocCount);
    ui->pnlShield->hide();
    FRowCount = State.DocCount;
}

// ---------------------------------------------------------------- lists

void TfrmMain::LoadCurrentList() {
    try {
        store::LoadDocList(State.DocList, State.InstallDir, State.CurrentListName,
                           store::Access::ReadWrite);
    } catch (...) {
        // DocList no longer holds that list: no later add or delete may write it over
        // the file, so no list is in use until one is opened or saved.
        State.CurrentListName.clear();
        SetListNameText(State.CurrentListName);
        throw;
    }
    ShowDocTotal();
    if (State.DocCount > 0)
        ShowDocInEntry(State.DocList, State.DocCount);
    else
        ResetEntryPanel();
    DataListRefresh1Execute();
}

void TfrmMain::FileOpen1Execute() {
    {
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
    State.CountDocs();
    store::ClearDocSlots(State.DocList, State.DocCount);
    ui->cmbListName->setEditText(QString());
    ResetEntryPanel();
    LoadCurrentList();
    SetListNameText(State.CurrentListName);
}

void TfrmMain::cmbListNameSelect() {
    const auto picked = codec::Encode(ui->cmbListName->currentText());
    if (picked && *picked == State.CurrentListName)
        return;
    // Refused before anything is cleared: the list in use stays as it was.
    if (!picked)
        throw std::runtime_error("資料リスト名に使用できない文字が含まれています.");
    store::ListFilePath(State.InstallDir, *picked);
    State.CountDocs();
    store::ClearDocSlots(State.DocList, State.DocCount);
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
    State.CountDocs();
    store::ClearDocSlots(State.DocList, State.DocCount);
    findChild<QLabel*>(QStringLiteral("StatusBar1Panel2"))
        ->setText(QStringLiteral("データ総数: 0"));
    ui->cmbListName->setEditText(QString());
    State.CurrentListName.clear();
    ResetEntryPanel();
    DataListRefresh1Execute();
}

void TfrmMain::FileSaveAs1Execute() { SaveUnderNewName(true); }

void TfrmMain::FileSaveAsOtherName1Execute() { SaveUnderNewName(false); }

void TfrmMain::SaveUnderNewName(bool asNew) {
    std::optional<EntryTexts> texts;
    if (asNew) {
        if (ui->edtDocFilename->text().isEmpty() || ui->edtDocFolder->text().isEmpty()) {
            Message(kNotEntered);
            return;
        }
    }
    State.CountDocs();
    if (asNew && State.DocCount >= 1) {
        Message(QStringLiteral("登録データ数: ") + QString::number(State.DocCount) +
                QStringLiteral("\r\n\r\n[使用中のリストを別名で保存]メニューを選択してください."));
        return;
    }
    if (!asNew && State.DocCount < 1) {
        Message(QStringLiteral("登録データ数: ") + QString::number(State.DocCount) +
                QStringLiteral("\r\n\r\n[新規リストを作成して保存]メニューを選択してください."));
        return;
    }
    if (asNew && !(texts = EntryTextsForStore()))
        return;

    std::string name;
    {
        TdlgSaveAs dialog(*this, platform_, State);
        if (asNew) {
            dialog.setWindowTitle(QStringLiteral("新規リストを作成して保存"));
            dialog.ui->lblSaveAs->setText(QStringLiteral(
                "新しいリストの名称を以下の編集領域に入力して\r\nください.  [拡張子: "
                ".pwl (全て小文字)]\r\nそのリスト名で新規リストを作成しデータを保存\r\nし"
                "ます."));
            dialog.ui->edtSaveAs->clear();
        } else {
            dialog.setWindowTitle(QStringLiteral("使用中のリストを別名で保存"));
            dialog.ui->lblSaveAs->setText(QStringLiteral(
                "使用中のリストを別のリスト名で作成し保存します. \r\n  (注意: 現在のリス"
                "トは削除されません.)\r\n別のリスト名を以下の編集領域に入力してください."
                "\r\n  [拡張子: .pwl (全て小文字)]"));
            dialog.ui->edtSaveAs->setText(ui->cmbListName->currentText());
        }
        if (dialog.exec() != TDialogBase::OK)
            return;
        // The dialog accepted only a name that code page 932 holds.
        name = codec::Encode(dialog.ui->edtSaveAs->text()).value_or(std::string());
    }
    UndoIfWriteFails([&] {
        if (asNew)
            store::FillDocSlot(State.DocList, 0, ui->edtDocNo->text().toInt(), texts->fileName,
                               texts->folder, texts->docType, texts->memo);
        if (name != ListNameText()) {
            State.CurrentListName = name;
            SetListNameText(State.CurrentListName);
        }
        store::CreateDocListFile(State.DocList, State.InstallDir, State.CurrentListName);
    });
    if (asNew)
        DataListRefresh1Execute();
    Message(QStringLiteral("資料リスト: ") + codec::Decode(State.CurrentListName) +
            QStringLiteral("\r\nを作成して保存しました."));
}

// ---------------------------------------------------------------- settings, help, about

void TfrmMain::OptionSetup1Execute() {
    TfrmSetup dialog(*this, platform_, State, *ui->cmbListName, *ui->cmbDocType);
    for (const std::string& name : store::FindListFiles(State.InstallDir))
        dialog.AddExistingList(name);
    for (int i = 0; i < ui->cmbListName->count(); ++i)
        if (!ui->cmbListName->itemText(i).isEmpty())
            dialog.ui->lbxRegFileLists->addItem(ui->cmbListName->itemText(i));
    dialog.ui->edtDefFileList->setText(codec::Decode(State.DefaultListName));
    dialog.ui->edtDocType->clear();
    for (int i = 0; i < ui->cmbDocType->count(); ++i)
        if (!ui->cmbDocType->itemText(i).isEmpty())
            dialog.ui->lbxRegDocTypes->addItem(ui->cmbDocType->itemText(i));
    dialog.exec();
}

void TfrmMain::HelpContents1Execute() {
    helpShown_ = true;
    platform_.ShowHelp(this, platform_.ResourceDir() + QStringLiteral("/PAGEWARDEN.HLP"));
}

void TfrmMain::HelpAbout1Execute() {
    TAboutBox box(*this, platform_);
    box.exec();
}
