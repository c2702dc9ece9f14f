// The entry panel's four texts, and what they become for the list: code page 932 bytes.
#pragma once

#include "store/DocList.h"

#include <QString>
#include <functional>
#include <optional>
#include <string>

struct TEntryBytes {
    std::string fileName, folder, docType, memo;
};

// Says why the texts cannot go into the list.
using RefuseEntry = std::function<void(const QString& message)>;

struct TEntryTexts {
    QString fileName, folder, docType, memo;

    // A registration's texts, decoded.
    static TEntryTexts Of(const store::TDocRecord& record);
    // Nothing, after refuse named the first field that code page 932 cannot hold.
    std::optional<TEntryBytes> ForStore(const RefuseEntry& refuse) const;
};

// A chosen or dropped document's file name and folder, when a registration can hold them;
// nothing after refuse said why not.
std::optional<store::PathParts> EntryPath(const QString& path, const RefuseEntry& refuse);
