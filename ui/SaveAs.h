// The dialog that asks for the name of a new list.
#pragma once

#include <QDialog>
#include <functional>

class TfrmMain;
namespace Ui {
class TdlgSaveAs;
}

class TdlgSaveAs : public QDialog {
    Q_OBJECT

public:
    explicit TdlgSaveAs(TfrmMain& main);
    ~TdlgSaveAs() override;

    Ui::TdlgSaveAs* ui;

public slots:
    void FormShow();
    void btnSaveOKClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The close box and Escape give Cancel (2), as the cancel button does.
    void reject() override;
    void Run(const std::function<void()>& command);
    // A refused name: the message beside the dialog, which stays open.
    void Refuse(const QString& text, int dx);

    TfrmMain& main_;
};
