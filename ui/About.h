// The version box.
#pragma once

#include "ui/Dialog.h"

namespace Ui {
class TAboutBox;
}

class TAboutBox : public TDialogBase {
    Q_OBJECT

public:
    TAboutBox(QWidget& mainWindow, platform::Platform& platform);
    ~TAboutBox() override;

    Ui::TAboutBox* ui;

public slots:
    void FormShow() override;
};
