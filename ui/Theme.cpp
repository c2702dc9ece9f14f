#include "ui/Theme.h"

#include <QWidget>

namespace {

// A dark desktop theme: light text on dark ground.
bool IsDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

QColor Mix(const QColor& a, const QColor& b, double share) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * share,
                            a.greenF() + (b.greenF() - a.greenF()) * share,
                            a.blueF() + (b.blueF() - a.blueF()) * share);
}

} // namespace

TMainColours MainColours(const QPalette& desktop) {
    if (!IsDark(desktop))
        return {QColor(166, 202, 240), Qt::white, std::nullopt, kSelectedColour, QColor(192, 0, 0)};
    // The light colours of the layout would leave white text on white or sky blue.
    return {Mix(desktop.color(QPalette::Base), desktop.color(QPalette::Highlight), 0.3),
            desktop.color(QPalette::Base), desktop.color(QPalette::Text),
            desktop.color(QPalette::Highlight), QColor(255, 140, 140)};
}

void SetColour(QWidget* control, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = control->palette();
    palette.setColor(role, colour);
    control->setPalette(palette);
}
