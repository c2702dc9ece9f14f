#include "ui/Open.h"

#include "ui/FixedHeightDelegate.h"
#include "ui/ListNames.h"
#include "ui/MainState.h"
#include "ui_Open.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>

TDocListBox::TDocListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new TFixedHeightDelegate(FormItemHeight, this));
}

void TDocListBox::SetHorizontalExtent(int clientWidths) {
    extentInClientWidths_ = clientWidths;
    // A range wider than the box needs the bar anyway. A bar that shows and hides with the
    // range would resize the viewport inside the layout pass, and the next pass would set
    // the range again: the box would never settle.
    setHorizontalScrollBarPolicy(clientWidths > 1 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    updateGeometries();
}

void TDocListBox::updateGeometries() {
    QListWidget::updateGeometries();
    if (extentInClientWidths_ <= 0)
        return;
    // Every layout recomputes the range from the names; the box's own extent wins.
    const int client = viewport()->width();
    QScrollBar* bar = horizontalScrollBar();
    bar->setPageStep(client);
    bar->setRange(0, std::max(0, (extentInClientWidths_ - 1) * client));
}

void TDocListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit DblClick();
}

TdlgOpen::TdlgOpen(QWidget& mainWindow, platform::Platform& platform, TMainState& state)
    : TDialogBase(mainWindow, platform), ui(std::make_unique<Ui::TdlgOpen>()), state_(state) {
    SetUpForm(ui.get());
    setFixedSize(292, 218);
    ui->Label1->adjustSize();
    ui->lbxDocList->setFocus();

    ConnectHandler(ui->btnOpenOK, &QPushButton::clicked, this, &TdlgOpen::btnOpenOKClick);
    ConnectHandler(ui->lbxDocList, &TDocListBox::DblClick, this, &TdlgOpen::btnOpenOKClick);
    ConnectHandler(ui->btnOpenCancel, &QPushButton::clicked, this, &TdlgOpen::reject);
}

TdlgOpen::~TdlgOpen() = default;

void TdlgOpen::AddName(const std::string& name) { names_.Add(name); }

void TdlgOpen::ShowNames() { names_.MoveInto(ui->lbxDocList); }

int TdlgOpen::Count() {
    ShowNames();
    return ui->lbxDocList->count();
}

void TdlgOpen::Preselect(const std::string& currentListName) {
    ShowNames();
    QListWidget* box = ui->lbxDocList;
    if (currentListName.empty()) {
        if (box->count() > 0)
            box->setCurrentRow(0);
        return;
    }
    for (int row = 0; row < box->count(); ++row) {
        if (ListNameBytes(box->item(row)) == currentListName) {
            box->setCurrentRow(row);
            return;
        }
    }
    box->clearSelection();
}

void TdlgOpen::SetHorizontalExtent() { ui->lbxDocList->SetHorizontalExtent(2); }

void TdlgOpen::FormShow() { ShowNames(); }

void TdlgOpen::btnOpenOKClick() {
    const QList<QListWidgetItem*> selected = ui->lbxDocList->selectedItems();
    // Only when the list in use is none of the found names: nothing to open yet.
    if (selected.isEmpty())
        return;
    ChooseListToOpen(state_, ListNameBytes(selected.front()).value_or(std::string()));
    done(OK);
}

void ChooseListToOpen(TMainState& state, const std::string& name) {
    // A name whose file went away, or a folder, leaves the list in use to be read again.
    if (store::ListFileExists(state.InstallDir, name))
        state.CurrentListName = name;
}
