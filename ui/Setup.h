// The user settings dialog: registered lists, default list, document types.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QListWidget;
class TfrmMain;
namespace Ui {
class TfrmSetup;
}

class TfrmSetup : public QDialog {
    Q_OBJECT

public:
    explicit TfrmSetup(TfrmMain& main);
    ~TfrmSetup() override;

    Ui::TfrmSetup* ui;

    // Adds an existing list file's name (code page 932); that box keeps its entries sorted.
    void AddExistingList(const std::string& name);

public slots:
    void FormShow();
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
    void showEvent(QShowEvent* event) override;

private:
    // The close box and Escape give Cancel (2), as the cancel button does.
    void reject() override;

    void Run(const std::function<void()>& command);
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

    TfrmMain& main_;
};
