// The main window's controls: the form's set-up, its colours and connections, the
// scrolling frame for a small screen, and the rows' widgets.
#include "ui/Main.h"

#include "platform/Codec.h"
#include "store/FileIo.h"
#include "ui/DocListArea.h"
#include "ui/Window.h"
#include "ui_Main.h"

#include <QActionGroup>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <algorithm>

using store::MaxDocs;

namespace {

constexpr int kRowHeight = 25;
constexpr int kRowWidth = 606;

const QString kMissingTip = QStringLiteral("ファイルが見つかりません");

// A label's text as a screen reader should say it: no colon at its end.
QString SpokenName(QString text) {
    text = text.trimmed();
    while (text.endsWith(u':') || text.endsWith(u'：'))
        text.chop(1);
    return text;
}

} // namespace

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
         std::initializer_list<QWidget*>{ui->edtDocNo, ui->edtDocFilename, ui->edtDocFolder}) {
        control->setAttribute(Qt::WA_InputMethodEnabled, false);
        control->setCursor(Qt::ArrowCursor);
    }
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
    ui->sbxDocList->SetRows(
        RowPanels, RowFilenameEdits, [this] { return FRowCount; },
        [this] { return SelectedRow(); });
    // The one key of the desktop's own: F1 anywhere in the window.
    ui->HelpContents1->setShortcut(QKeySequence(Qt::Key_F1));
    ui->HelpContents1->setShortcutContext(Qt::WindowShortcut);

    ui->pnlShield->raise();
    ui->pnlDocList->raise();
    // A single fixed frame: the window cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmMain::ApplyTheme() {
    colours_ = MainColours(palette());
    if (colours_.dropText)
        SetColour(ui->Label5, QPalette::WindowText, *colours_.dropText);
    SetColour(ui->lblShield, QPalette::WindowText, Qt::white);
    ui->Label5->setAutoFillBackground(true);
    SetColour(ui->Label5, QPalette::Window, colours_.dropBack);
    SetColour(ui->sbxDocList, QPalette::Window, colours_.listArea);
    SetColour(ui->sbxDocList->viewport(), QPalette::Window, colours_.listArea);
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
    // The rows by mouse and by key.
    TDocListArea* rows = ui->sbxDocList;
    ConnectHandler(rows, &TDocListArea::RowClicked, this, &TfrmMain::RowClick);
    ConnectHandler(rows, &TDocListArea::RowDoubleClicked, this, &TfrmMain::RowDblClick);
    connect(rows, &TDocListArea::OpenRequested, ui->PopupDocOpen1, &QAction::trigger);
    connect(rows, &TDocListArea::DeleteRequested, ui->PopupDocDelete1, &QAction::trigger);
    QMenu* rowsMenu = findChild<QMenu*>(QStringLiteral("PopupMenu2"));
    connect(rows, &TDocListArea::MenuRequested, rowsMenu,
            [rowsMenu](const QPoint& at) { rowsMenu->popup(at); });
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
        SetColour(panel, QPalette::Window, face);
        panel->setFocusPolicy(Qt::NoFocus);
        panel->setContextMenuPolicy(Qt::NoContextMenu); // the list area's menu
        ui->sbxDocList->Watch(panel);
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
            ui->sbxDocList->Watch(field);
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
        if (!store::FileExists(codec::ToFs(DocPath(record)))) {
            SetColour(RowFilenameEdits[i], QPalette::Text, colours_.missing);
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
