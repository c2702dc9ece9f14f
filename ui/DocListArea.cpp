#include "ui/DocListArea.h"

#include "ui/Theme.h"

#include <QFocusFrame>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <algorithm>

namespace {

constexpr int kRowHeight = 25;
constexpr int kRowWidth = 606;

} // namespace

TDocListArea::TDocListArea(QWidget* parent) : QScrollArea(parent), focus_(new QFocusFrame(this)) {
    focus_->setObjectName(QStringLiteral("sbxDocListFocus"));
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
