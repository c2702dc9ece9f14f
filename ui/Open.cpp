#include "ui/Open.h"

#include "platform/Codec.h"
#include "platform/Platform.h"
#include "ui/ItemHeight.h"
#include "ui/Main.h"
#include "ui_Open.h"

#include <QByteArray>
#include <QFont>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <algorithm>
#include <ranges>

namespace {

constexpr int ItemHeight = 12;
constexpr int ResultOk = 1;
constexpr int ResultCancel = 2;

// The name as found on disk: decoding and encoding again need not give the same bytes.
constexpr int BytesRole = Qt::UserRole;

std::string BytesOf(const QListWidgetItem* item) {
    const QByteArray bytes = item->data(BytesRole).toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

void InsertListName(QListWidget* box, QListWidgetItem* item) {
    const auto rows = std::views::iota(0, box->count());
    const int row = *std::ranges::upper_bound(rows, item->text(), TfrmMain::ListNameLess,
                                              [box](int i) { return box->item(i)->text(); });
    box->insertItem(row, item);
}

TDocListBox::TDocListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new FixedHeightDelegate(ItemHeight, this));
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

TdlgOpen::TdlgOpen(TfrmMain& main)
    : QDialog(&main, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      ui(new Ui::TdlgOpen), main_(main) {
    ui->setupUi(this);
    QFont font = this->font();
    font.setPixelSize(12);
    setFont(font);
    setFixedSize(292, 218);
    ui->Label1->adjustSize();
    ui->lbxDocList->setFocus();

    connect(ui->btnOpenOK, &QPushButton::clicked, this,
            [this] { Run([this] { btnOpenOKClick(); }); });
    connect(ui->lbxDocList, &TDocListBox::DblClick, this,
            [this] { Run([this] { btnOpenOKClick(); }); });
    connect(ui->btnOpenCancel, &QPushButton::clicked, this,
            [this] { Run([this] { done(ResultCancel); }); });
}

TdlgOpen::~TdlgOpen() { delete ui; }

void TdlgOpen::AddName(const std::string& name) {
    auto* item = new QListWidgetItem(codec::Decode(name));
    item->setData(BytesRole, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
    InsertListName(ui->lbxDocList, item);
}

int TdlgOpen::Count() const { return ui->lbxDocList->count(); }

void TdlgOpen::Preselect(const std::string& currentListName) {
    QListWidget* box = ui->lbxDocList;
    if (currentListName.empty()) {
        if (box->count() > 0)
            box->setCurrentRow(0);
        return;
    }
    for (int row = 0; row < box->count(); ++row) {
        if (BytesOf(box->item(row)) == currentListName) {
            box->setCurrentRow(row);
            return;
        }
    }
    box->clearSelection();
}

void TdlgOpen::SetHorizontalExtent() { ui->lbxDocList->SetHorizontalExtent(2); }

void TdlgOpen::FormShow() { move(main_.x() + 62, main_.y() + 42); }

void TdlgOpen::btnOpenOKClick() {
    const QList<QListWidgetItem*> selected = ui->lbxDocList->selectedItems();
    // Only when the list in use is none of the found names: nothing to open yet.
    if (selected.isEmpty())
        return;
    const std::string name = BytesOf(selected.front());
    // A name whose file went away, or a folder, leaves the list in use to be read again.
    if (main_.ListFileExists(name))
        main_.State.CurrentListName = name;
    done(ResultOk);
}

void TdlgOpen::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TdlgOpen::reject() { done(ResultCancel); }

void TdlgOpen::Run(const std::function<void()>& command) {
    platform::Guard(main_.Platform(), this, command);
}
