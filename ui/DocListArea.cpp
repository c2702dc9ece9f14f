#include "ui/DocListArea.h"

#include "ui/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusFrame>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>
#include <utility>

namespace {

constexpr int kRowHeight = 25;
constexpr int kRowWidth = 606;
// The row a cell belongs to, on each of its fields.
constexpr char kRowProperty[] = "papyrellRow";

// A field of a row as a screen reader meets it: a cell of the list that is selected with
// its row and has the focus while the list area has it, its text as its description.
// The keyboard's focus itself stays on the list area.
class RowCell : public QAccessibleWidget {
public:
    RowCell(QLineEdit* field, TDocListArea* area)
        : QAccessibleWidget(field, QAccessible::Cell), field_(field), area_(area) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const bool selected =
            area_ && area_->SelectedRow() == field_->property(kRowProperty).toInt();
        state.selectable = true;
        state.selected = selected;
        state.focusable = true;
        state.focused = area_ && area_->FocusedCell() == field_;
        state.readOnly = true;
        return state;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description || t == QAccessible::Value)
            return field_->text();
        return QAccessibleWidget::text(t);
    }

private:
    QLineEdit* field_;
    QPointer<TDocListArea> area_;
};

QAccessibleInterface* RowCellFactory(const QString& key, QObject* object) {
    if (key != QLatin1String("QLineEdit") || !object->property(kRowProperty).isValid())
        return nullptr;
    for (QObject* up = object->parent(); up; up = up->parent())
        if (auto* area = qobject_cast<TDocListArea*>(up))
            return new RowCell(static_cast<QLineEdit*>(object), area);
    return nullptr;
}

} // namespace

TDocListArea::TDocListArea(QWidget* parent) : QScrollArea(parent), focus_(new QFocusFrame(this)) {
    focus_->setObjectName(QStringLiteral("sbxDocListFocus"));
    static const bool installed = [] {
        QAccessible::installFactory(&RowCellFactory);
        return true;
    }();
    (void)installed;
}

void TDocListArea::SetRows(const QVector<QFrame*>& panels, const QVector<QLineEdit*>& fields,
                           std::function<int()> count, std::function<int()> selected) {
    panels_ = &panels;
    fields_ = &fields;
    count_ = std::move(count);
    selected_ = std::move(selected);
}

void TDocListArea::Watch(QWidget* rowPart) { rowPart->installEventFilter(this); }

TDocListArea::Row TDocListArea::MakeRow(int index, const QFont& font, const QColor& face) {
    Row row{new QFrame(widget()), {}};
    QFrame* panel = row.panel;
    // The fields take the panel's font when they are put on it.
    panel->setFont(font);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setGeometry(0, index * kRowHeight, kRowWidth, kRowHeight);
    panel->setAutoFillBackground(true);
    SetColour(panel, QPalette::Window, face);
    panel->setFocusPolicy(Qt::NoFocus);
    panel->setContextMenuPolicy(Qt::NoContextMenu); // the list area's menu
    Watch(panel);
    for (int c = 0; c < kDocColumnCount; ++c) {
        auto* field = new QLineEdit(panel);
        // Before anything that has the accessibility layer look at the field.
        field->setProperty(kRowProperty, index);
        field->setGeometry(kDocColumns[c].left, 2, kDocColumns[c].width, 20);
        field->setReadOnly(true);
        field->setFocusPolicy(Qt::NoFocus);
        field->setCursor(Qt::ArrowCursor);
        field->setAttribute(Qt::WA_InputMethodEnabled, false);
        field->setAcceptDrops(false);
        field->setContextMenuPolicy(Qt::NoContextMenu);
        Watch(field);
        field->setAccessibleName(QString::fromUtf8(kDocColumns[c].spokenName) + u' ' +
                                 QString::number(index + 1));
        row.fields[c] = field;
    }
    return row;
}

void TDocListArea::ReportSelection(int previous, int now) {
    if (previous == now || !fields_)
        return;
    // As selection events: the AT-SPI bridge passes those on as the cells' selected state,
    // a plain state change of "selected" it does not.
    const std::pair<int, QAccessible::Event> changes[] = {{previous, QAccessible::SelectionRemove},
                                                          {now, QAccessible::SelectionAdd}};
    for (const auto& [row, type] : changes) {
        if (row < 0 || row >= int(panels_->size()) || !(*panels_)[row])
            continue;
        for (QObject* child : (*panels_)[row]->children())
            if (auto* field = qobject_cast<QLineEdit*>(child)) {
                QAccessibleEvent event(field, type);
                QAccessible::updateAccessibility(&event);
            }
    }
    ReportFocus();
}

QLineEdit* TDocListArea::FocusedCell() const {
    const int row = SelectedRow();
    return hasFocus() && fields_ && row >= 0 && row < int(fields_->size()) ? (*fields_)[row]
                                                                           : nullptr;
}

void TDocListArea::ReportFocus() {
    if (QLineEdit* cell = FocusedCell()) {
        QAccessibleEvent event(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void TDocListArea::FitRows(int count) { widget()->resize(kRowWidth, count * kRowHeight); }

int TDocListArea::FirstRowInSight(int count) const {
    const int rowsInSight = (maximumViewportSize().height() + kRowHeight - 1) / kRowHeight;
    return std::max(0, count - rowsInSight - 1); // one more for a row cut at the top
}

bool TDocListArea::IsRow(const QObject* panel) const {
    return panel && panels_ &&
           panels_->contains(qobject_cast<QFrame*>(const_cast<QObject*>(panel)));
}

void TDocListArea::keyPressEvent(QKeyEvent* event) {
    if (!RowKey(*event))
        QScrollArea::keyPressEvent(event);
}

void TDocListArea::focusInEvent(QFocusEvent* event) {
    QScrollArea::focusInEvent(event);
    focus_->setWidget(this);
    // After the area's own: a screen reader lands on the selected row.
    ReportFocus();
}

void TDocListArea::focusOutEvent(QFocusEvent* event) {
    QScrollArea::focusOutEvent(event);
    focus_->setWidget(nullptr);
}

// Each key does what the mouse or the rows' menu does, through the same signal.
bool TDocListArea::RowKey(const QKeyEvent& key) {
    const int count = count_ ? count_() : 0;
    const int selected = selected_ ? selected_() : -1;
    switch (key.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (count == 0)
            return true;
        const bool down = key.key() == Qt::Key_Down;
        // With no selection the first key picks the row at that end of the list.
        const int next = selected < 0 ? (down ? 0 : count - 1)
                                      : std::clamp(selected + (down ? 1 : -1), 0, count - 1);
        if (next != selected) {
            emit RowClicked((*fields_)[next]);
            ensureWidgetVisible((*panels_)[next], 0, 0);
        }
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (selected >= 0)
            emit RowDoubleClicked((*panels_)[selected]);
        else
            emit OpenRequested();
        return true;
    case Qt::Key_Delete:
        emit DeleteRequested();
        return true;
    case Qt::Key_F10:
        if (!(key.modifiers() & Qt::ShiftModifier))
            return false;
        [[fallthrough]];
    case Qt::Key_Menu: {
        // Under the selected row, as the mouse would show it there.
        const QWidget* at =
            selected >= 0 ? static_cast<const QWidget*>((*fields_)[selected]) : viewport();
        emit MenuRequested(at->mapToGlobal(QPoint(0, at->height())));
        return true;
    }
    default:
        return false;
    }
}

bool TDocListArea::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && IsRow(watched) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        emit RowDoubleClicked(static_cast<QFrame*>(watched));
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* field = qobject_cast<QLineEdit*>(watched);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (field && IsRow(field->parent()) && mouse->button() == Qt::LeftButton &&
            field->rect().contains(mouse->position().toPoint()))
            emit RowClicked(field);
    }
    return QScrollArea::eventFilter(watched, event);
}
