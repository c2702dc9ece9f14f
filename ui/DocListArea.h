// The main window's list area: one stop of the keyboard over the rows, which show the
// selection, so a focus frame shows where the keys go. The mouse and the keys on the rows
// become signals; the window decides what they do.
#pragma once

#include "ui/DocColumns.h"

#include <QScrollArea>
#include <QVector>
#include <functional>

class QFocusFrame;
class QFrame;
class QLineEdit;

class TDocListArea : public QScrollArea {
    Q_OBJECT

public:
    explicit TDocListArea(QWidget* parent = nullptr);

    // The rows the keys move through, read when a key comes: the window's own arrays,
    // the number of rows in use and the selected one (-1 for none).
    void SetRows(const QVector<QFrame*>& panels, const QVector<QLineEdit*>& fields,
                 std::function<int()> count, std::function<int()> selected);
    // One row: a raised panel of a read-only field for each column, the area's clicks and
    // double-clicks.
    struct Row {
        QFrame* panel;
        QLineEdit* fields[kDocColumnCount];
    };
    Row MakeRow(int index, const QFont& font, const QColor& face);
    // The content's height for count rows.
    void FitRows(int count);
    // The first of count rows that shows while the list is scrolled to its end.
    int FirstRowInSight(int count) const;
    // The selection moved from one row to another (-1 for none): told to a screen reader
    // as the selected state of both rows' cells and the focus on the new row's file name.
    void ReportSelection(int previous, int now);
    // The row selected now, -1 for none.
    int SelectedRow() const { return selected_ ? selected_() : -1; }
    // The cell a screen reader takes for the focus: the selected row's file name while the
    // area has the keyboard; none otherwise.
    QLineEdit* FocusedCell() const;

signals:
    void RowClicked(QLineEdit* field);
    void RowDoubleClicked(QFrame* panel);
    // Enter with no row selected.
    void OpenRequested();
    void DeleteRequested();
    // The menu of the rows, at this point of the screen.
    void MenuRequested(const QPoint& at);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool RowKey(const QKeyEvent& key);
    bool IsRow(const QObject* panel) const;
    void Watch(QWidget* rowPart);
    void ReportFocus();

    QFocusFrame* focus_;
    const QVector<QFrame*>* panels_ = nullptr;
    const QVector<QLineEdit*>* fields_ = nullptr;
    std::function<int()> count_;
    std::function<int()> selected_;
};
