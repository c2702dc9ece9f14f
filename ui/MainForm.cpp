#include "ui/MainForm.h"

#include "ui/DocColumns.h"
#include "ui/DocListArea.h"
#include "ui/Window.h"
#include "ui_Main.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>

namespace {

// A label's text as a screen reader should say it: no colon at its end.
QString SpokenName(QString text) {
    text = text.trimmed();
    while (text.endsWith(u':') || text.endsWith(u'：'))
        text.chop(1);
    return text;
}

} // namespace

void SetUpMainForm(QMainWindow& window, Ui::TfrmMain& form) {
    window.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    form.centralwidget->setFixedSize(632, 535);
    // The laid-out place; start-up messages are placed against it until FormShow moves the window.
    window.move(247, 112);

    // Character heights other than the window's.
    for (QWidget* control :
         std::initializer_list<QWidget*>{form.cmbListName, form.btnNew, form.edtDocFilename,
                                         form.edtDocFolder, form.cmbDocType, form.edtDocMemo})
        control->setFont(FormFont(13));
    form.edtDocNo->setFont(FormFont(16));
    form.lblShield->setFont(FormFont(21, true));
    for (const TDocColumn& column : kDocColumns) {
        auto* heading = new QLabel(QString::fromUtf8(column.heading), form.pnlListHeader);
        heading->setObjectName(QString::fromLatin1(column.headingName));
        heading->move(column.left + 5, 5);
    }
    for (QLabel* label : window.findChildren<QLabel*>())
        label->adjustSize();
    form.sbxDocList->viewport()->setAutoFillBackground(true);
    form.sbxDocListContents->setAutoFillBackground(false);
    form.pnlShield->setAutoFillBackground(true);
    // In the large size the list area lies over the entry panel and must hide it.
    form.pnlDocList->setAutoFillBackground(true);

    // Three status panels of 475, 75 and 75 pixels; only the third is ever written. They
    // are placed by hand: the status bar's own layout would add margins and spacing and
    // push the total past the window's edge. The third takes the few pixels the window
    // has beyond 625, so that a two-digit total is not cut off.
    form.StatusBar1->setFixedHeight(19);
    const int panelWidths[] = {475, 75, 632 - 475 - 75};
    int panelLeft = 0;
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel(form.StatusBar1);
        panel->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        panel->setGeometry(panelLeft, 2, panelWidths[i], 16);
        panelLeft += panelWidths[i];
    }

    // Input method: on for the typed fields, off for the read-only ones.
    for (QWidget* control :
         std::initializer_list<QWidget*>{form.edtDocNo, form.edtDocFilename, form.edtDocFolder}) {
        control->setAttribute(Qt::WA_InputMethodEnabled, false);
        control->setCursor(Qt::ArrowCursor);
    }
    // Typed text stays as typed: no completion, Enter adds no entry.
    for (QComboBox* box : {form.cmbListName, form.cmbDocType}) {
        box->setCompleter(nullptr);
        box->setInsertPolicy(QComboBox::NoInsert);
    }
    // A drop anywhere on the window is the window's: no field takes dropped text.
    for (QWidget* control : window.findChildren<QWidget*>())
        control->setAcceptDrops(false);

    form.updDocNo->SetRange(1, 100);
    form.updDocNo->SetPosition(1);
    form.updDocNo->SetAssociate(form.edtDocNo);

    auto* views = new QActionGroup(&window);
    views->setExclusive(true);
    views->addAction(form.ViewNormalSize1);
    views->addAction(form.ViewLargeSize1);

    // Pop-up menus: PopupMenu10 has no items, so those controls show nothing at all.
    const auto menu = [&window](const char* name, std::initializer_list<QAction*> actions) {
        auto* made = new QMenu(&window);
        made->setObjectName(QString::fromLatin1(name));
        for (QAction* action : actions) { // null for a separator
            if (action)
                made->addAction(action);
            else
                made->addSeparator();
        }
        return made;
    };
    QMenu* popup1 = menu("PopupMenu1", {form.DataAdd1, form.DataRevise1, nullptr,
                                        form.DataListRefresh1, nullptr, form.OptionSetup1});
    QMenu* popup2 = menu("PopupMenu2", {form.PopupDocOpen1, nullptr, form.PopupDocDeselect1,
                                        nullptr, form.PopupDocDelete1});
    menu("PopupMenu10", {});
    const auto attach = [](QWidget* control, QMenu* menu) {
        control->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(
            control, &QWidget::customContextMenuRequested, menu,
            [control, menu](const QPoint& at) { menu->popup(control->mapToGlobal(at)); });
    };
    attach(form.pnlMain, popup1);
    attach(form.GroupBox1, popup1);
    attach(form.pnlDocList, popup2);
    for (QWidget* control : std::initializer_list<QWidget*>{
             form.edtDocNo, form.updDocNo, form.btnNew, form.edtDocFilename, form.btnDocSelect,
             form.edtDocFolder, form.cmbDocType, form.edtDocMemo, form.cmbListName,
             form.cmbDocType->lineEdit(), form.cmbListName->lineEdit(), form.StatusBar1})
        control->setContextMenuPolicy(Qt::PreventContextMenu);

    // A screen reader names each field after its label.
    for (QLabel* label : window.findChildren<QLabel*>())
        if (QWidget* field = label->buddy())
            field->setAccessibleName(SpokenName(label->text()));

    // The desktop's own keys, anywhere in the window: F1 for the help, Ctrl+F for finding.
    form.HelpContents1->setShortcut(QKeySequence(Qt::Key_F1));
    form.HelpContents1->setShortcutContext(Qt::WindowShortcut);
    form.DataFind1->setShortcut(QKeySequence::Find);
    form.DataFind1->setShortcutContext(Qt::WindowShortcut);

    form.pnlShield->raise();
    form.pnlDocList->raise();
    // A single fixed frame: the window cannot be resized.
    window.layout()->setSizeConstraint(QLayout::SetFixedSize);
}

TMainColours ApplyMainColours(Ui::TfrmMain& form, const QPalette& desktop) {
    const TMainColours colours = MainColours(desktop);
    if (colours.dropText)
        SetColour(form.Label5, QPalette::WindowText, *colours.dropText);
    SetColour(form.lblShield, QPalette::WindowText, Qt::white);
    form.Label5->setAutoFillBackground(true);
    SetColour(form.Label5, QPalette::Window, colours.dropBack);
    SetColour(form.sbxDocList, QPalette::Window, colours.listArea);
    SetColour(form.sbxDocList->viewport(), QPalette::Window, colours.listArea);
    return colours;
}

QRect RowsOnScreen(const Ui::TfrmMain& form) {
    const QWidget* rows = form.sbxDocList->viewport();
    return QRect(rows->mapToGlobal(QPoint(0, 0)), rows->size());
}

void SizeRowsArea(Ui::TfrmMain& form, bool large) {
    if (large) {
        form.pnlDocList->setGeometry(1, 29, 628, 501);
        form.sbxDocList->resize(610, 454);
        form.pnlShield->resize(608, 451);
    } else {
        form.pnlShield->resize(608, 277);
        form.sbxDocList->resize(610, 280);
        form.pnlDocList->setGeometry(1, 203, 628, 327);
    }
    form.ViewLargeSize1->setChecked(large);
    form.ViewNormalSize1->setChecked(!large);
}
