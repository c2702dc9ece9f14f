/*
 * Converts between the entry panel's Unicode texts and the bytes a registration stores. Of decodes
 * a record for display, ForStore encodes edited texts, and EntryPath encodes and splits a
 * document's path. Both encoding ways report a refusal through the callback and return nothing, so
 * a caller gets a complete result or none.
 */
#include "ui/EntryTexts.h"

#include "platform/Codec.h"
#include "ui/MainMessages.h"

#include <utility>

TEntryTexts TEntryTexts::Of(const store::TDocRecord& record) {
    return {codec::Decode(record.DocFilename.value()), codec::Decode(record.DocFolder.value()),
            codec::Decode(record.DocType.value()), codec::Decode(record.DocMemo.value())};
}

std::optional<TEntryBytes> TEntryTexts::ForStore(const RefuseEntry& refuse) const {
    const std::pair<const QString*, QString> fields[] = {
        {&fileName, QStringLiteral("資料のファイル名")},
        {&folder, QStringLiteral("ディレクトリ")},
        {&docType, QStringLiteral("資料の種類")},
        {&memo, QStringLiteral("資料の説明")},
    };
    // Filled in the order of the table above, which must match the member order of TEntryBytes in
    // the return below.
    std::string bytes[4];
    for (int i = 0; i < 4; ++i) {
        auto encoded = codec::Encode(*fields[i].first);
        if (!encoded) {
            // Stops at the first field that fails, so the user gets one message even when several
            // fields are unfit.
            refuse(UnholdableText(fields[i].second));
            return std::nullopt;
        }
        bytes[i] = std::move(*encoded);
    }
    return TEntryBytes{bytes[0], bytes[1], bytes[2], bytes[3]};
}

std::optional<store::PathParts> EntryPath(const QString& path, const RefuseEntry& refuse) {
    const auto bytes = codec::Encode(path);
    if (!bytes) {
        refuse(
            QStringLiteral("ファイル名またはディレクトリに,資料リストに記録できない文字が含まれて"
                           "います.\r\n\r\n処理を中止します."));
        return std::nullopt;
    }
    store::PathParts parts = store::SplitPath(*bytes);
    // Capacity counts bytes, not characters: a name of 16 two-byte characters takes 32 bytes and
    // is refused under the 31 the message gives.
    if (parts.name.size() > decltype(store::TDocRecord::DocFilename)::Capacity) {
        refuse(
            QStringLiteral("ファイル名が31バイトを超えているため,登録できません.\r\n\r\n処理を中止"
                           "します."));
        return std::nullopt;
    }
    if (parts.folder.size() > decltype(store::TDocRecord::DocFolder)::Capacity) {
        refuse(kFolderTooLong);
        return std::nullopt;
    }
    return parts;
}
