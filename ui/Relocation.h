// A registered document that is not where its list says: asks whether to look for it,
// lets the user pick a folder, searches it under the busy box, and offers to revise this
// registration alone or with the others found moved along with it. Nothing is written
// here; the main window revises what comes back.
#pragma once

#include "store/Relocate.h"

#include <QPoint>
#include <QString>
#include <optional>
#include <string>
#include <vector>

class QWidget;
namespace platform {
class Platform;
}

struct TRelocation {
    std::vector<store::MovedDoc> moved; // the registration looked for comes first
};

// Why the list cannot hold the new folder of one of moved; empty when it can hold them all.
QString UnfitFolderText(const std::vector<store::MovedDoc>& moved);

// The registration in slot of list (count slots in use), whose document was missing at
// missing. Nothing when the user stops, or when nothing was found (then after saying so).
std::optional<TRelocation> AskRelocation(QWidget& window, platform::Platform& platform,
                                         QPoint messagePoint, const store::TDocList& list,
                                         int count, int slot, const QString& missing);
