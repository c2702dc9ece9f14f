/*
 * Leads the user from a missing document to a proposed new folder for its registration.
 * AskRelocation asks first, takes a folder, and hands it to SearchUnderBusyBox, which runs the
 * search on a second thread while the calling thread keeps the busy box alive. A found document is
 * then checked for companions from the same old folder, and the user's last answer decides how
 * many registrations come back. UnfitFolderText is a separate check on such a result, turning a
 * folder that does not fit into a message.
 */
#include "ui/Relocation.h"

#include "platform/Codec.h"
#include "platform/Platform.h"
#include "store/Cp932.h"
#include "ui/MainMessages.h"

#include <QDir>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

// The search runs on a thread of its own, so that a slow share never holds up the window:
// the busy box comes up on time, and キャンセル stops the search after the folder it reads.
store::SearchResult SearchUnderBusyBox(QWidget& window, platform::Platform& platform,
                                       const QString& chosen, const std::string& oldFolder,
                                       const std::string& fileName) {
    const auto busy =
        platform.StartBusy(&window, QStringLiteral("資料を探しています・・・\r\n\r\n") + chosen);
    // The search thread uses these locals by reference, so they are declared before the join
    // guard: locals are destroyed in reverse order, and the thread has ended before any of them
    // goes.
    std::atomic<bool> cancelled{false};
    std::promise<store::SearchResult> promise;
    std::future<store::SearchResult> done = promise.get_future();
    store::SearchLimits limits;
    limits.progressEvery = 1;
    // The folder is encoded here, on the calling thread, and kept as the thread's own copy;
    // everything else is captured by reference.
    std::thread search([&, folder = codec::ToFs(chosen)] {
        try {
            promise.set_value(store::FindMovedDoc(
                oldFolder, fileName, folder, [&cancelled](int) { return !cancelled.load(); },
                limits));
        } catch (...) {
            // An exception leaving a thread's function would end the program. Stored in the
            // promise, it is thrown again by done.get() on the calling thread.
            promise.set_exception(std::current_exception());
        }
    });
    // Joined on every way out, the busy box's own included.
    const struct Join {
        std::thread& thread;
        std::atomic<bool>& cancelled;
        ~Join() {
            // The flag goes up before the join, so that an exception from the busy box does not
            // wait for the whole search. After a finished search it changes nothing.
            cancelled = true;
            thread.join();
        }
    } join{search, cancelled};
    // The box breathes once before the wait and once after each, so that it shows and
    // answers while the search goes on.
    bool goOn = busy->Continue();
    while (goOn) {
        const bool finished =
            done.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready;
        // Asked even when the search has just finished, so a cancel made during the last 20 ms
        // still wins over the result.
        goOn = busy->Continue();
        if (finished)
            break;
    }
    if (!goOn) {
        cancelled = true;
        done.wait();
        store::SearchResult result = done.get();
        // The search may have finished before it saw the flag, so its own status is overwritten
        // and the caller sees a stop.
        result.status = store::SearchStatus::Cancelled;
        return result;
    }
    return done.get();
}

} // namespace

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
    const store::SearchResult result =
        SearchUnderBusyBox(window, platform, chosen, oldFolder, fileName);
    // A stop by the user ends quietly; only a search that ran and found nothing gets a message.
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
    TRelocation relocation{{{slot, result.folder}}};
    // A folder the list cannot hold is refused when revising; until then it shows where.
    const QString where =
        QStringLiteral("資料が見つかりました.\r\n\r\n") +
        codec::FromFs(result.folder.bytes ? store::DocPath(*result.folder.bytes, fileName)
                                          : result.folder.path);
    const std::vector<store::MovedDoc> others =
        store::FindMovedAlongside(list, count, slot, oldFolder, result.folder.path);
    // With no companions a plain yes or no is enough; otherwise the user picks between this one
    // and all.
    if (others.empty()) {
        if (!ask(where + QStringLiteral("\r\n\r\nこの資料の登録を更新しますか？")))
            return std::nullopt;
        return relocation;
    }
    // The text counts the companions alone, the second button counts this document too: with 2
    // others they say 2 and 3.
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
    // Choice 0 leaves only the registration asked about; the others are appended, so that one
    // stays first.
    if (choice == 1)
        relocation.moved.insert(relocation.moved.end(), others.begin(), others.end());
    return relocation;
}

// The first folder that does not fit decides the text; later ones are not looked at.
QString UnfitFolderText(const std::vector<store::MovedDoc>& moved) {
    for (const store::MovedDoc& doc : moved) {
        if (doc.folder.fit == store::FolderFit::NotHoldable)
            return UnholdableText(QStringLiteral("ディレクトリ"));
        if (doc.folder.fit == store::FolderFit::TooLong)
            return kFolderTooLong;
    }
    return {};
}
