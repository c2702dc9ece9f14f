// The rows' columns, in their order on a row: the rows, their headings and the main
// window's row arrays all follow this one table, so a new column is one entry here (and
// its row array in the main window).
#pragma once

#include "platform/Codec.h"
#include "store/DocList.h"

#include <QString>
#include <iterator>

enum DocColumn { kNoColumn, kFilenameColumn, kTypeColumn, kMemoColumn, kDocColumnCount };

struct TDocColumn {
    int left, width;         // of the field on its row; the heading stands 5 pixels further in
    const char* headingName; // the heading's object name in pnlListHeader
    const char* heading;     // UTF-8
    const char* spokenName;  // UTF-8, what a screen reader says before the row's number
    QString (*text)(const store::TDocRecord& record);
};

inline constexpr TDocColumn kDocColumns[] = {
    {5, 40, "Label8", "資料No.", "資料番号",
     [](const store::TDocRecord& record) { return QString::number(record.DocNo); }},
    {50, 175, "Label9", "資料のファイル名", "資料のファイル名",
     [](const store::TDocRecord& record) { return codec::Decode(record.DocFilename.value()); }},
    {230, 100, "Label10", "資料の種類", "資料の種類",
     [](const store::TDocRecord& record) { return codec::Decode(record.DocType.value()); }},
    {335, 245, "Label11", "資料の説明 (タイトル, 内容など)", "資料の説明",
     [](const store::TDocRecord& record) { return codec::Decode(record.DocMemo.value()); }},
};
static_assert(std::size(kDocColumns) == kDocColumnCount);
