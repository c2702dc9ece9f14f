// The version box.
#pragma once

#include "ui/Dialog.h"

#include <memory>

namespace Ui {
class TAboutBox;
}

class TAboutBox : public TDialogBase {
    Q_OBJECT

public:
    TAboutBox(QWidget& mainWindow, platform::Platform& platform);
    ~TAboutBox() override;

public slots:
    void FormShow() override;

private:
    std::unique_ptr<Ui::TAboutBox> ui;
};
