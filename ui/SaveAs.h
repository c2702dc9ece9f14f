// The dialog that asks for the name of a new list.
#pragma once

#include "ui/Dialog.h"

struct TMainState;
namespace Ui {
class TdlgSaveAs;
}

class TdlgSaveAs : public TDialogBase {
    Q_OBJECT

public:
    // Reads the installation folder and the list in use; the command takes the name.
    TdlgSaveAs(QWidget& mainWindow, platform::Platform& platform, const TMainState& state);
    ~TdlgSaveAs() override;

    Ui::TdlgSaveAs* ui;

public slots:
    void FormShow() override;
    void btnSaveOKClick();

private:
    // A refused name: the message beside the dialog, which stays open.
    void Refuse(const QString& text, int dx);

    const TMainState& state_;
};
