// Qt's own windows (message boxes, the file dialog, the help window) in the proportional
// Gothic face that the forms are drawn in, not the desktop's fixed-pitch default.
#pragma once

class QFileDialog;

namespace platform {

// The application's default font: the proportional Gothic face at the desktop's size.
void UseFormFace();

// Qt's own file dialog with columns that show sizes, types and dates whole. A dialog of
// the desktop's own is left as it is.
void FitFileDialogColumns(QFileDialog& dialog);

} // namespace platform
