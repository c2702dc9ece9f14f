#include "platform/DesktopFont.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>

namespace platform {

void UseFormFace() {
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("IPAPGothic")});
    QApplication::setFont(font);
}

void FitFileDialogColumns(QFileDialog& dialog) {
    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!details)
        return;
    QHeaderView* header = details->header();
    // The name takes what is left; the others follow what the rows in view hold.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    // Room for a name beside the other columns.
    dialog.resize(dialog.size().expandedTo(QSize(800, 480)));
}

} // namespace platform
