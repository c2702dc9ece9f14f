// The main window's colours from the desktop's palette: the layout's own on a light
// desktop, and on a dark one colours that keep its light text readable.
#pragma once

#include <QColor>
#include <QPalette>
#include <optional>

class QWidget;

struct TMainColours {
    QColor listArea;
    QColor dropBack;                // the ground of the drop field
    std::optional<QColor> dropText; // the drop field's text, where the form's own would vanish
    QColor selection;               // the selected row
    QColor missing;                 // the file name of a document that is not there
};

// The selected row's colour of the layout.
inline const QColor kSelectedColour{0, 0, 255};

TMainColours MainColours(const QPalette& desktop);

// Sets one colour role of the control's own palette.
void SetColour(QWidget* control, QPalette::ColorRole role, const QColor& colour);
