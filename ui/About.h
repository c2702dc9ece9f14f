// The version box.
#pragma once

#include <QDialog>

class TfrmMain;
namespace Ui {
class TAboutBox;
}

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(TfrmMain& main);
    ~TAboutBox() override;

    Ui::TAboutBox* ui;

public slots:
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The close box and Escape give Cancel (2), as in every dialog of the program.
    void reject() override;

    TfrmMain& main_;
};
