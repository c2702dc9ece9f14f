// An up-down control attached to an edit field, as the entry panel's number uses it:
// every change first asks a change test, and only the user's own steps are "clicks".
#pragma once

#include <QWidget>
#include <functional>

class QLineEdit;
class QToolButton;

class TUpDown : public QWidget {
    Q_OBJECT

public:
    enum Direction { None = 0, Up = 1, Down = 2 };

    explicit TUpDown(QWidget* parent = nullptr);

    void SetAssociate(QLineEdit* edit);
    void SetRange(int min, int max);
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    // Where the last change started from.
    int PreviousPosition() const { return previous_; }

    // A command's change: runs the change test, never the click handler.
    void SetPosition(int value);
    // The user's step by one (an arrow button or an arrow key).
    void Step(Direction direction);

    // Returns false to refuse the change.
    std::function<bool(int newValue, Direction direction)> OnChangingEx;
    // Runs after a step of the user's really changed the position.
    std::function<void()> OnClick;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool Change(int value);
    void Show();

    QToolButton* up_;
    QToolButton* down_;
    QLineEdit* associate_ = nullptr;
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int previous_ = 0;
};
