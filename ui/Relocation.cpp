#include "ui/Relocation.h"

#include "platform/Codec.h"
#include "platform/Platform.h"

#include <QDir>

std::optional<TRelocation> AskRelocation(QWidget& window, platform::Platform& platform,
                                         QPoint messagePoint, const store::TDocList& list,
                                         int count, int slot, const QString& missing) {
    const auto ask = [&](const QString& text) {
        return platform.Confirm(&window, text, messagePoint) == platform::Answer::Ok;
    };
    if (!ask(QStringLiteral("指定された資料が存在しません.\r\n\r\n") + missing +
             QStringLiteral("\r\n\r\n別の場所を探しますか？")))
        return std::nullopt;
    const QString chosen = platform.ChooseFolder(&window, QDir::homePath());
    if (chosen.isEmpty())
        return std::nullopt;
    const std::string oldFolder = list[slot].DocFolder.value();
    const std::string fileName = list[slot].DocFilename.value();
    store::SearchResult result;
    {
        const auto busy = platform.StartBusy(
            &window, QStringLiteral("資料を探しています・・・\r\n\r\n") + chosen);
        result = store::FindMovedDoc(oldFolder, fileName, codec::ToFs(chosen),
                                     [&busy](int) { return busy->Continue(); });
    }
    if (result.status == store::SearchStatus::Cancelled)
        return std::nullopt;
    if (result.status == store::SearchStatus::NotFound) {
        platform.ShowMessage(
            &window,
            QStringLiteral("資料は見つかりませんでした.\r\n\r\n探したフォルダー: ") + chosen +
                (result.cutShort
                     ? QStringLiteral("\r\n(フォルダーが多すぎるため,途中までしか探していません.)")
                     : QString()),
            messagePoint);
        return std::nullopt;
    }
    TRelocation relocation{{{slot, result.folder}},
                           codec::FromFs(result.folder.path) + u'/' + codec::Decode(fileName)};
    const QString where = QStringLiteral("資料が見つかりました.\r\n\r\n") + relocation.found;
    const std::vector<store::MovedDoc> others =
        store::FindMovedAlongside(list, count, slot, oldFolder, result.folder.path);
    if (others.empty()) {
        if (!ask(where + QStringLiteral("\r\n\r\nこの資料の登録を更新しますか？")))
            return std::nullopt;
        return relocation;
    }
    const int choice = platform.Choose(
        &window,
        where + QStringLiteral("\r\n\r\n同じフォルダーにあった他の資料 ") +
            QString::number(others.size()) +
            QStringLiteral(" 個も,新しい場所で見つかりました.\r\n登録を更新しますか？"),
        {QStringLiteral("この資料だけ(&O)"), QStringLiteral("全部 (") +
                                                 QString::number(others.size() + 1) +
                                                 QStringLiteral(" 個)(&A)")},
        messagePoint);
    if (choice < 0)
        return std::nullopt;
    if (choice == 1)
        relocation.moved.insert(relocation.moved.end(), others.begin(), others.end());
    return relocation;
}
