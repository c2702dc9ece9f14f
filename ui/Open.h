// The dialog that lists every list file of the installation folder.
#pragma once

#include "ui/Dialog.h"
#include "ui/ListNames.h"

#include <QListWidget>
#include <memory>
#include <string>

struct TMainState;
namespace Ui {
class TdlgOpen;
}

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

class TdlgOpen : public TDialogBase {
    Q_OBJECT

public:
    // Reads the installation folder; an accepted pick becomes the list in use.
    TdlgOpen(QWidget& mainWindow, platform::Platform& platform, TMainState& state);
    ~TdlgOpen() override;

    // Adds a found name (code page 932); the list box keeps its entries sorted.
    void AddName(const std::string& name);
    int Count();
    // Selects entry 0 when currentListName is empty, else the first entry equal to it
    // byte for byte, else none.
    void Preselect(const std::string& currentListName);
    // The horizontal scroll range becomes twice the list box's client width.
    void SetHorizontalExtent();

public slots:
    void FormShow() override;
    void btnOpenOKClick();

private:
    // The added names reach the list box when it is first looked at.
    void ShowNames();

    std::unique_ptr<Ui::TdlgOpen> ui;
    TMainState& state_;
    TListNameBatch names_;
};

// The open dialog's rule for the name picked: it becomes the list in use when its file is
// there, else the list in use stays, to be read again. The find window picks by it too.
void ChooseListToOpen(TMainState& state, const std::string& name);
