// ファイル → CSV ファイルに書き出す: the registrations of the list in use as a CSV file that
// the user names in the desktop's save dialog. The list itself is only read.
#pragma once

#include "platform/Platform.h"

#include <QString>
#include <QStringList>

class QWidget;
struct TMainState;

// The dialog's choices of encoding, in the order of store::CsvEncoding.
QStringList CsvFilters();
// Where the dialog starts: LISTNAME.csv in the user's documents folder.
QString ProposedCsvPath(const TMainState& state);

// The whole command; messages go to the main window's usual place, a file error to the
// caller's exception guard.
void ExportListAsCsv(QWidget& mainWindow, platform::Platform& platform, const TMainState& state);
