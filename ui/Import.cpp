/*
 * Turns the path of an offered file into the name of a list in the data folder, or into nothing.
 * The file is opened once, and that open file serves both the test for lying in the folder and the
 * copy. A file that is no list ends in a message, a refusal by the user ends quietly. For the
 * copy, the loop asks for another name until the copy succeeds or the dialog is left.
 */
#include "ui/Import.h"

#include "platform/Codec.h"
#include "store/Cp932.h"
#include "store/ListImport.h"
#include "ui/MainState.h"
#include "ui/SaveAs.h"
#include "ui/Window.h"

namespace {

QString Reason(const store::NotAList& fault) {
    switch (fault.kind) {
    case store::NotAList::Folder:
        return QStringLiteral("フォルダーです");
    case store::NotAList::NotAFile:
        return QStringLiteral("通常のファイルではありません");
    case store::NotAList::TooShort:
        return QStringLiteral("大きさが ") + QString::number(fault.size) +
               QStringLiteral(" バイトで,資料リストの ") + QString::number(store::ListFileSize) +
               QStringLiteral(" バイトに足りません");
    case store::NotAList::Unreadable:
        break;
    }
    // Reached by Unreadable, the one kind that adds the system's own message for the error number.
    return QStringLiteral("読み取れません: ") +
           QString::fromStdString(store::io::FileCategory().message(fault.error));
}

QString NotAListText(const QString& path, const store::NotAList& fault) {
    return QStringLiteral("次のファイルは資料リストとして開けません.\r\n\r\n") + path +
           QStringLiteral("\r\n(") + Reason(fault) + QStringLiteral(")\r\n\r\n処理を中止します.");
}

QString ImportQuestionText(const QString& path) {
    return QStringLiteral("この資料リストを データ フォルダーに取り込みますか?\r\n\r\n") + path;
}

} // namespace

std::optional<std::string> TakeGivenList(QWidget& mainWindow, platform::Platform& platform,
                                         const TMainState& state, const std::string& fsPath) {
    const QPoint at = MessagePointOf(mainWindow);
    const QString shown = codec::FromFs(fsPath);
    store::io::OpenFile offered;
    try {
        offered = store::OpenOfferedList(fsPath);
    } catch (const store::NotAList& fault) {
        platform.ShowMessage(&mainWindow, NotAListText(shown, fault), at);
        return std::nullopt;
    }
    if (auto name = store::ListNameInFolder(offered, fsPath, state.InstallDir))
        return name;
    if (platform.Confirm(&mainWindow, ImportQuestionText(shown), at) != platform::Answer::Ok)
        return std::nullopt;

    const std::string fsName = store::SplitPath(fsPath).name;
    // Empty when code page 932 lacks a character of the name. The test for this makes ask true, so
    // the dialog supplies a name before *name is used in the loop.
    std::optional<std::string> name = cp932::FromUtf8(fsName);
    // Never over a list of the folder: a taken name, or none a list may have, is asked for.
    bool ask = !name || !store::IsListName(*name) || store::ListFileExists(state.InstallDir, *name);
    // Even a name that no list may have is proposed, for the user to edit. After each round it is
    // the name last chosen.
    QString proposed = codec::FromFs(fsName);
    for (;;) {
        if (ask) {
            TdlgSaveAs dialog(mainWindow, platform, state, TdlgSaveAs::Import, proposed);
            if (dialog.exec() != TDialogBase::OK)
                return std::nullopt;
            name = dialog.ChosenName();
            proposed = codec::Decode(*name);
        }
        try {
            // The name was tested in an earlier step, so it can be taken by now. That case returns
            // to the dialog; other errors leave the function.
            store::CopyListInto(offered, state.InstallDir, *name);
            return name;
        } catch (const store::ListChanged&) {
            ask = true; // another program made a list of that name meanwhile
        }
    }
}
