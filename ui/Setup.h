// The user settings dialog: registered lists, default list, document types.
#pragma once

#include "ui/Dialog.h"
#include "ui/ListNames.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QListWidget;
struct TMainState;
namespace Ui {
class TfrmSetup;
}

// Reads Config.pwk, made with its defaults when there is none, into the main window's
// list-name and document-type boxes, the state's default list name and its stamp.
void LoadSettings(TMainState& state, QComboBox& listNameBox, QComboBox& docTypeBox);

class TfrmSetup : public TDialogBase {
    Q_OBJECT

public:
    // Shows the list files of the installation folder, the entries of the main window's
    // list-name and document-type boxes and the default list; "適用" fills those boxes.
    TfrmSetup(QWidget& mainWindow, platform::Platform& platform, TMainState& state,
              QComboBox& listNameBox, QComboBox& docTypeBox);
    ~TfrmSetup() override;

public slots:
    void FormShow() override;
    void btnRegisterClick();
    void btnDeleteClick();
    void btnClearClick();
    void btnApplyClick();
    void BitBtnUpClick();
    void BitBtnDownClick();
    void btnDefListNameClick();
    void btnRegister2Click();
    void btnDelete2Click();
    void btnClear2Click();
    void btnApply2Click();
    void BitBtnUp2Click();
    void BitBtnDown2Click();
    void btnSaveClick();

protected:
    // Centred on the desktop's work area.
    QPoint FramePlace(QSize frame) const override;

private:
    void Say(const QString& text);
    // The operations both groups share, on the group's list box.
    bool HasRoom(const QListWidget* box);
    int SelectedRowOrSay(const QListWidget* box);
    void DeleteSelected(QListWidget* box);
    void MoveSelected(QListWidget* box, int step);
    static void ApplyEntries(const QListWidget* from, QComboBox* to, const QString& text);
    // The entries as code page 932 bytes; says so, naming the field, when one cannot be.
    std::optional<std::vector<std::string>> EntriesForStore(const QListWidget* box,
                                                            const QString& fieldName);

    std::unique_ptr<Ui::TfrmSetup> ui;
    // Config.pwk as it is now, in place of the edits, when another writer changed it.
    void ShowConfigAgain();

    TMainState& state_;
    // The existing lists' names reach their box when the dialog is shown.
    TListNameBatch existingLists_;
    QComboBox& listNameBox_;
    QComboBox& docTypeBox_;
};
