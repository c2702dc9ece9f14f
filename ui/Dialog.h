// The base of every dialog: its frame, the form font, the modal results, the show
// handler and the place beside the main window.
#pragma once

#include "ui/Window.h"

#include <QDialog>

class TDialogBase : public QDialog {
    Q_OBJECT

public:
    enum ModalResult { OK = 1, Cancel = 2 };

    platform::Platform& Platform() const { return platform_; }
    // Each showing places the frame first (FramePlace).
    void setVisible(bool visible) override;

public slots:
    // Runs each time the dialog is shown, before it appears.
    virtual void FormShow() {}

protected:
    // A dialog frame whose only title-bar button is the close box.
    static Qt::WindowFlags CloseBoxFrame() {
        return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
               Qt::WindowCloseButtonHint;
    }

    TDialogBase(QWidget& mainWindow, platform::Platform& platform,
                Qt::WindowFlags flags = CloseBoxFrame());

    // The form's controls, then the form font over the one the form file names.
    template <class Form> void SetUpForm(Form* form) {
        form->setupUi(this);
        setFont(FormFont(12));
    }
    // Where the frame goes when the dialog is shown: its top-left corner where the main
    // window's messages appear.
    virtual QPoint FramePlace(QSize frame) const;

    void showEvent(QShowEvent* event) override;
    void accept() override;
    // The close box and Escape give Cancel, as the cancel buttons do.
    void reject() override;

private:
    QWidget& mainWindow_;
    platform::Platform& platform_;
};
