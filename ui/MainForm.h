// The main window's form as its layout has it, beyond what the form file can say: the
// window's frame, character heights, status panels, input methods, menus, the names a
// screen reader says, the colours from the desktop's palette and the two sizes of the rows
// area.
#pragma once

#include "ui/Theme.h"

class QMainWindow;
class QRect;
namespace Ui {
class TfrmMain;
}

void SetUpMainForm(QMainWindow& window, Ui::TfrmMain& form);
// Colours the form for this desktop palette; the rows take the colours returned.
TMainColours ApplyMainColours(Ui::TfrmMain& form, const QPalette& desktop);
// The rows in sight, on the screen: what windows beside the main window keep clear of.
QRect RowsOnScreen(const Ui::TfrmMain& form);
// The rows area at its large size or at its normal one, and the menu's mark beside it.
void SizeRowsArea(Ui::TfrmMain& form, bool large);
