/*
 * Keeps a number within a range, shows it in an attached edit field and steps it with two arrow
 * buttons. Steps and commands both pass through Change, which asks OnChangingEx, stores the value
 * and refreshes the field. Step alone calls OnClick afterwards, and just when Change reports
 * success.
 */
#include "ui/UpDown.h"

#include <QLineEdit>
#include <QToolButton>

TUpDown::TUpDown(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    for (QToolButton* button : {up_, down_}) {
        // Pressing an arrow leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
    }
    up_->setObjectName(QStringLiteral("updDocNoUp"));
    down_->setObjectName(QStringLiteral("updDocNoDown"));
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    // An arrow has no text of its own to be read by.
    up_->setAccessibleName(QStringLiteral("次の番号"));
    up_->setAccessibleDescription(
        QStringLiteral("資料No. を一つ進めて,その番号の資料を表示します"));
    down_->setAccessibleName(QStringLiteral("前の番号"));
    down_->setAccessibleDescription(
        QStringLiteral("資料No. を一つ戻して,その番号の資料を表示します"));
    connect(up_, &QToolButton::clicked, this, [this] { Step(Up); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(Down); });
}

void TUpDown::SetAssociate(QLineEdit* edit) {
    associate_ = edit;
    Show();
}

void TUpDown::SetRange(int min, int max) {
    min_ = min;
    max_ = max;
}

void TUpDown::SetPosition(int value) { Change(value); }

void TUpDown::Step(Direction direction) {
    if (direction == None)
        return;
    const int value = position_ + (direction == Up ? 1 : -1);
    if (Change(value) && OnClick)
        OnClick();
}

bool TUpDown::Change(int value) {
    if (value == position_)
        return false;
    // A value beyond the range is still put to the test, with None as direction, so the owner can
    // react: at 100 of 0 to 100, a step up asks about 101 and is then refused.
    const bool outside = value < min_ || value > max_;
    const Direction direction = outside ? None : (value > position_ ? Up : Down);
    if (OnChangingEx && !OnChangingEx(value, direction))
        return false;
    // The position never leaves the range, whatever the test said.
    if (outside)
        return false;
    previous_ = position_;
    position_ = value;
    Show();
    return true;
}

void TUpDown::resizeEvent(QResizeEvent*) {
    // The lower button takes the odd pixel: a height of 25 gives 12 and 13.
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), height() - half);
}

void TUpDown::Show() {
    if (associate_)
        associate_->setText(QString::number(position_));
}
