// The main window's form as its layout has it, beyond what the form file can say: the
// window's frame, character heights, status panels, input methods, menus, the names a
// screen reader says, and the colours from the desktop's palette.
#pragma once

#include "ui/Theme.h"

class QMainWindow;
namespace Ui {
class TfrmMain;
}

void SetUpMainForm(QMainWindow& window, Ui::TfrmMain& form);
// Colours the form for this desktop palette; the rows take the colours returned.
TMainColours ApplyMainColours(Ui::TfrmMain& form, const QPalette& desktop);
