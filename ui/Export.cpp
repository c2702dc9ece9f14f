#include "ui/Export.h"

#include "platform/Codec.h"
#include "store/Csv.h"
#include "ui/MainState.h"
#include "ui/Window.h"

#include <QDir>
#include <QStandardPaths>

QStringList CsvFilters() {
    return {QStringLiteral("CSV UTF-8 (BOM 付き) (*.csv)"),
            QStringLiteral("CSV Shift_JIS (コードページ 932) (*.csv)")};
}

QString ProposedCsvPath(const TMainState& state) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    QString name = codec::Decode(state.CurrentListName);
    if (name.endsWith(QStringLiteral(".pwl")))
        name.chop(4);
    return folder + u'/' + name + QStringLiteral(".csv");
}

void ExportListAsCsv(QWidget& mainWindow, platform::Platform& platform, const TMainState& state) {
    const QPoint at = MessagePointOf(mainWindow);
    if (state.CurrentListName.empty()) {
        platform.ShowMessage(&mainWindow,
                             QStringLiteral("使用中の資料リストがないので,処理を中止します.\r\n\r\n"
                                            "資料リストを開いてから,再試行してください."),
                             at);
        return;
    }
    const platform::Platform::SaveChoice choice =
        platform.ChooseSaveFile(&mainWindow, QStringLiteral("CSV ファイルに書き出す"),
                                ProposedCsvPath(state), CsvFilters());
    if (choice.path.isEmpty())
        return;
    const std::string path = codec::ToFs(choice.path);
    // The dialog's own question covers other files; these the program keeps for itself.
    if (store::IsDataFile(state.InstallDir, path)) {
        platform.ShowMessage(&mainWindow,
                             QStringLiteral("資料リストや設定ファイルには書き出せません.\r\n\r\n"
                                            "別の名前か場所を選んでください.\r\n\r\n"
                                            "処理を中止します."),
                             at);
        return;
    }
    const int count = store::CountDocs(state.DocList);
    const auto encoding =
        choice.filter == 1 ? store::CsvEncoding::Cp932 : store::CsvEncoding::Utf8WithBom;
    store::WriteExportFile(path, store::ListToCsv(state.DocList, count, encoding));
    platform.ShowMessage(&mainWindow,
                         QStringLiteral("資料リスト: ") + codec::Decode(state.CurrentListName) +
                             QStringLiteral("\r\nの ") + QString::number(count) +
                             QStringLiteral(" 件の資料を\r\n") + choice.path +
                             QStringLiteral("\r\nに書き出しました."),
                         at);
}
