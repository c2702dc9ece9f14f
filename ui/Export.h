// Registrations as a CSV file that the user names in the desktop's save dialog: the list
// in use (ファイル → CSV ファイルに書き出す) or the results of the find window. Lists
// are only read.
#pragma once

#include "platform/Platform.h"
#include "store/Csv.h"
#include "store/Search.h"

#include <QString>
#include <QStringList>
#include <vector>

class QWidget;
struct TMainState;

// The save dialog's file types and what each writes, in the dialog's order.
struct TCsvFilter {
    QString label;
    store::CsvEncoding encoding;
};
const std::vector<TCsvFilter>& CsvFilterTable();
QStringList CsvFilters();
// Where the dialog starts: name.csv in the user's documents folder.
QString ProposedCsvPath(const QString& name);

// The whole command for the list in use; messages go to the main window's usual place,
// a file error to the caller's exception guard.
void ExportListAsCsv(QWidget& mainWindow, platform::Platform& platform, const TMainState& state);
// The same for the registrations found, in the order given, each after the name of its
// list; messages go to the find window.
void ExportFoundAsCsv(QWidget& findWindow, platform::Platform& platform, const TMainState& state,
                      const std::vector<store::SearchHit>& hits);
