// The dialog that asks for the name of a new list, or of another name for the list in use.
#pragma once

#include "ui/Dialog.h"

#include <memory>
#include <string>

struct TMainState;
namespace Ui {
class TdlgSaveAs;
}

class TdlgSaveAs : public TDialogBase {
    Q_OBJECT

public:
    // Import: the name for a copy of a list from elsewhere, preset with its own.
    enum Purpose { NewList, OtherName, Import };

    // Reads the installation folder and the list in use; for another name and an import
    // the box starts with shownListName.
    TdlgSaveAs(QWidget& mainWindow, platform::Platform& platform, const TMainState& state,
               Purpose purpose, const QString& shownListName);
    ~TdlgSaveAs() override;

    // The accepted name, code page 932.
    std::string ChosenName() const;

public slots:
    void FormShow() override;
    void btnSaveOKClick();

private:
    // A refused name: the message beside the dialog, which stays open.
    void Refuse(const QString& text, int dx);

    std::unique_ptr<Ui::TdlgSaveAs> ui;
    const TMainState& state_;
};

// Why the command of this purpose does not fit a list of count registrations: a new list
// starts from the entry alone, another name needs one registered. Empty when it fits.
QString WrongSaveCommandText(TdlgSaveAs::Purpose purpose, int count);
