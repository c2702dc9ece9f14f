/*
 * Writes the open list or a set of search hits to a CSV file the user chooses. Both public exports
 * first refuse when there is nothing to work on, then hand ExportCsv a job: the title, a proposed
 * name and two callbacks. ExportCsv asks for the path and file type, keeps the program's own files
 * from being overwritten, and only then has the bytes built. The chosen type is shared by both
 * exports through lastFilter.
 */
#include "ui/Export.h"

#include "platform/Codec.h"
#include "platform/Layout.h"
#include "store/Export.h"
#include "ui/MainState.h"
#include "ui/Window.h"

#include <functional>

namespace {

// The file type chosen last, for the rest of the run.
int lastFilter = 0;

// What differs between the exports. The bytes callback runs after the dialog, because the encoding
// depends on the file type chosen there; doneText gets the chosen path for the confirmation.
struct TCsvJob {
    QString title;
    QString proposedName;
    std::function<std::string(store::CsvEncoding)> bytes;
    std::function<QString(const QString& path)> doneText;
};

// One way for every export: the dialog, the files the program keeps for itself, the
// write, the confirmation.
void ExportCsv(QWidget& owner, platform::Platform& platform, const TMainState& state,
               const TCsvJob& job) {
    const QPoint at = MessagePointOf(owner);
    const platform::Platform::SaveChoice choice = platform.ChooseSaveFile(
        &owner, job.title, ProposedCsvPath(job.proposedName), CsvFilters(), lastFilter);
    // An empty path ends the export without a message and leaves the remembered file type alone.
    if (choice.path.isEmpty())
        return;
    const auto& filters = CsvFilterTable();
    // An index outside the table falls back to the first entry: with two filters, -1 and 2 both
    // become 0, so the lookup below stays in range.
    const int filter =
        choice.filter >= 0 && choice.filter < static_cast<int>(filters.size()) ? choice.filter : 0;
    // Remembered before the data file check, so a refused path still keeps the type for the next
    // try.
    lastFilter = filter;
    const std::string path = codec::ToFs(choice.path);
    // The dialog's own question covers other files; these the program keeps for itself.
    if (store::IsDataFile(state.InstallDir, path)) {
        platform.ShowMessage(&owner,
                             QStringLiteral("資料リストや設定ファイルには書き出せません.\r\n\r\n"
                                            "別の名前か場所を選んでください.\r\n\r\n"
                                            "処理を中止します."),
                             at);
        return;
    }
    // The content is built in full before the write starts, and the confirmation follows only once
    // both calls have returned.
    store::WriteExportFile(path, job.bytes(filters[static_cast<std::size_t>(filter)].encoding));
    platform.ShowMessage(&owner, job.doneText(choice.path), at);
}

} // namespace

// The position in this table is the filter number passed to and from the dialog, so the labels and
// encodings must stay paired here. The table is built on the first call and the reference stays
// valid afterwards.
const std::vector<TCsvFilter>& CsvFilterTable() {
    static const std::vector<TCsvFilter> table = {
        {QStringLiteral("CSV UTF-8 (BOM 付き) (*.csv)"), store::CsvEncoding::Utf8WithBom},
        {QStringLiteral("CSV Shift_JIS (コードページ 932) (*.csv)"), store::CsvEncoding::Cp932},
    };
    return table;
}

// Keeps the table's order, on which the dialog's returned index relies.
QStringList CsvFilters() {
    QStringList labels;
    for (const TCsvFilter& filter : CsvFilterTable())
        labels << filter.label;
    return labels;
}

// The name comes without an extension: "books" becomes "books.csv" in the user's documents folder.
QString ProposedCsvPath(const QString& name) {
    return platform::layout::UserDocumentsFolder() + u'/' + name + QStringLiteral(".csv");
}

void ExportListAsCsv(QWidget& mainWindow, platform::Platform& platform, const TMainState& state) {
    if (state.CurrentListName.empty()) {
        platform.ShowMessage(&mainWindow,
                             QStringLiteral("使用中の資料リストがないので,処理を中止します.\r\n\r\n"
                                            "資料リストを開いてから,再試行してください."),
                             MessagePointOf(mainWindow));
        return;
    }
    QString name = codec::Decode(state.CurrentListName);
    // "books.pwl" is proposed as "books", so the file does not end up as "books.pwl.csv".
    if (name.endsWith(QStringLiteral(".pwl")))
        name.chop(4);
    // Counted once, so the rows asked for and the number in the confirmation agree.
    const int count = store::CountDocs(state.DocList);
    // The callbacks capture locals by reference; this works because ExportCsv calls them before it
    // returns and does not keep the job.
    ExportCsv(mainWindow, platform, state,
              {QStringLiteral("CSV ファイルに書き出す"), name,
               [&](store::CsvEncoding encoding) {
                   return store::ListToCsv(state.DocList, count, encoding);
               },
               [&](const QString& path) {
                   return QStringLiteral("資料リスト: ") + codec::Decode(state.CurrentListName) +
                          QStringLiteral("\r\nの ") + QString::number(count) +
                          QStringLiteral(" 件の資料を\r\n") + path +
                          QStringLiteral("\r\nに書き出しました.");
               }});
}

// Each hit's texts pointer is followed while the bytes are built, so it must not be null and what
// it points to must outlive this call.
void ExportFoundAsCsv(QWidget& findWindow, platform::Platform& platform, const TMainState& state,
                      const std::vector<store::SearchHit>& hits) {
    if (hits.empty()) {
        platform.ShowMessage(&findWindow,
                             QStringLiteral("書き出す検索結果がないので,処理を中止します.\r\n\r\n"
                                            "資料を検索してから,再試行してください."),
                             MessagePointOf(findWindow));
        return;
    }
    ExportCsv(findWindow, platform, state,
              {QStringLiteral("検索結果を CSV に書き出す"), QStringLiteral("検索結果"),
               [&](store::CsvEncoding encoding) {
                   using F = store::ListTexts;
                   // One entry for each hit, in the order given, its fields read from the hit's
                   // slot in its own list's texts.
                   std::vector<store::CsvDoc> docs;
                   docs.reserve(hits.size());
                   for (const store::SearchHit& hit : hits) {
                       const store::ListTexts& t = *hit.texts;
                       docs.push_back({hit.listName, hit.DocNo(), t.Text(hit.slot, F::FileName),
                                       t.Text(hit.slot, F::Folder), t.Text(hit.slot, F::DocType),
                                       t.Text(hit.slot, F::Memo)});
                   }
                   // Hits carry their own list names, so the rows get a list column to tell which
                   // list each document came from.
                   return store::DocsToCsv(docs, store::ListColumn::With, encoding);
               },
               [&](const QString& path) {
                   return QStringLiteral("検索結果の ") + QString::number(hits.size()) +
                          QStringLiteral(" 件の資料を\r\n") + path +
                          QStringLiteral("\r\nに書き出しました.");
               }});
}
