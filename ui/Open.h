// The dialog that lists every list file of the installation folder.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <functional>
#include <string>

class TfrmMain;
namespace Ui {
class TdlgOpen;
}

// Inserts a found list name where the box keeps it sorted: behind the names that sort
// equal, so that those keep the order they were found in.
void InsertListName(QListWidget* box, QListWidgetItem* item);

// The dialog's list box: rows of a fixed height, a horizontal scroll range kept at a
// multiple of the box's client width whatever the names' widths, and one signal for a
// double-click anywhere in the box.
class TDocListBox : public QListWidget {
    Q_OBJECT

public:
    explicit TDocListBox(QWidget* parent = nullptr);

    // 0 leaves the range to the names' widths.
    void SetHorizontalExtent(int clientWidths);

signals:
    void DblClick();

protected:
    void updateGeometries() override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int extentInClientWidths_ = 0;
};

class TdlgOpen : public QDialog {
    Q_OBJECT

public:
    explicit TdlgOpen(TfrmMain& main);
    ~TdlgOpen() override;

    Ui::TdlgOpen* ui;

    // Adds a found name (code page 932); the list box keeps its entries sorted.
    void AddName(const std::string& name);
    int Count() const;
    // Selects entry 0 when currentListName is empty, else the first entry equal to it
    // byte for byte, else none.
    void Preselect(const std::string& currentListName);
    // The horizontal scroll range becomes twice the list box's client width.
    void SetHorizontalExtent();

public slots:
    void FormShow();
    void btnOpenOKClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The close box and Escape give Cancel (2), as the cancel button does.
    void reject() override;
    void Run(const std::function<void()>& command);

    TfrmMain& main_;
};
