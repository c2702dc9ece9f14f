/*
 * Turns configuration values into one fixed block of lines, and reads such blocks back, delivering
 * the values as they are met. Block lays out the text and WriteBlock puts it on disk under the
 * write lock, for creating as well as for both kinds of overwriting. ReadConfig returns a stamp of
 * the file it read; given back to WriteConfig, it lets the write check under the lock that the
 * file is still the same.
 */
#include "store/Config.h"

#include "store/FileIo.h"

#include <cerrno>
#include <string_view>

namespace store {
namespace {

constexpr int SpareAfterNames = 2;
constexpr int SpareAtEnd = 13;
// 7 list names, 2 spare lines, the default name, 7 types and 13 spare lines make 30.
static_assert(MaxRegLists + SpareAfterNames + 1 + MaxDocTypes + SpareAtEnd == ConfigBlockLines);

std::string Block(const std::vector<std::string>& listNames, const std::string& defaultListName,
                  const std::vector<std::string>& docTypes) {
    std::string out;
    const auto line = [&out](const std::string& text) {
        out += text;
        out += "\r\n";
    };
    const auto section = [&line](const std::vector<std::string>& items, int lines) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(lines); ++i)
            line(i < items.size() && !items[i].empty() ? items[i] : NotSetMark);
    };
    section(listNames, MaxRegLists);
    for (int i = 0; i < SpareAfterNames; ++i)
        line(FreeMark);
    line(defaultListName.empty() ? NotSetMark : defaultListName);
    section(docTypes, MaxDocTypes);
    for (int i = 0; i < SpareAtEnd; ++i)
        line(FreeMark);
    return out;
}

// Lines end at LF; CRs are no part of any line; reading past the end gives empty lines.
class LineReader {
public:
    // Holds a view, not a copy: the text must outlive the reader and stay unchanged.
    explicit LineReader(std::string_view text) : rest_(text) {}
    bool atEnd() const { return rest_.empty(); }
    std::string next() {
        const auto lf = rest_.find('\n');
        // Without an LF, lf is npos and substr takes all that is left.
        std::string line(rest_.substr(0, lf));
        rest_.remove_prefix(lf == std::string_view::npos ? rest_.size() : lf + 1);
        std::erase(line, '\r');
        return line;
    }
    void skip(int count) {
        for (int i = 0; i < count; ++i)
            next();
    }

private:
    std::string_view rest_;
};

void Deliver(const std::function<void(const std::string&)>& to, const std::string& value) {
    // A receiver may leave out callbacks it has no use for.
    if (to)
        to(value);
}

ListStamp WriteBlock(const std::string& configPath, bool onlyOverExisting, const std::string& block,
                     const ListStamp* read) {
    const std::string failText = io::IoFailText(configPath);
    // With no file there, an overwrite gives up before taking the lock. When the stamp says that a
    // file was read, ThereOnceLockIsFree is asked as well, and a yes leads on to the check under
    // the lock.
    if (!io::ExistsForWrite(configPath, failText) && onlyOverExisting &&
        !(read && read->present && io::ThereOnceLockIsFree(configPath, failText)))
        return {};
    const io::WriteLock lock(configPath, failText);
    // Opened after the lock is taken, because the answer from before it may be out of date by now.
    auto file = io::OpenExistingIfAny(configPath, io::Want::Write, io::Lock::Exclusive, failText);
    if (!file && onlyOverExisting) {
        if (read && read->present)
            throw ListChanged(configPath); // removed by another machine meanwhile
        return {};
    }
    // A device (a link to one) holds no content that a stamp could tell.
    if (read && file && S_ISREG(file->info.st_mode))
        stamp::Check(configPath, &*file, stamp::OfOpen(*file, failText), *read);
    int flushError = 0;
    const struct stat now =
        io::ReplaceContent(configPath, file ? &*file : nullptr, block, io::Tail::Drop, failText,
                           io::Place::Replace, nullptr, &flushError);
    return stamp::Confirm(configPath, block, now.st_size, 0, flushError, failText);
}

} // namespace

void CreateDefaultConfig(const std::string& configPath) {
    // false lets the write go on when no file is there; the null stamp means nothing is compared.
    WriteBlock(configPath, false, Block({}, "", {}), nullptr);
}

ListStamp ReadConfig(const std::string& configPath, const ConfigReceiver& receiver) {
    const std::string failText = io::IoFailText(configPath);
    const io::OpenFile file =
        io::OpenExisting(configPath, io::Want::Read, io::Lock::Shared, failText);
    if (!S_ISREG(file.info.st_mode))
        io::Fail(EINVAL, failText);
    // Only as much as one block of the longest texts can fill: the rest of a longer file
    // is never read, as if the file ended there.
    std::string text(ConfigReadLimit, '\0');
    // Cut to the bytes read: leftover NULs would keep atEnd false and start another block.
    text.resize(io::ReadUpTo(file.fd.Get(), text.data(), text.size(), failText));
    // After the read: the stamp's look for holes moves the file's offset.
    const ListStamp read = stamp::OfOpen(file, failText);
    // Ctrl-Z ends the text, and what follows is not parsed. Trail bytes in code page 932 start at
    // 0x40, so this search cannot hit the second half of a character.
    if (const auto eof = text.find('\x1A'); eof != std::string::npos)
        text.resize(eof);

    LineReader lines(text);
    const auto section = [&lines](const std::function<void(const std::string&)>& to, int count) {
        for (int i = 0; i < count; ++i)
            if (const std::string line = lines.next(); line != NotSetMark)
                Deliver(to, line);
    };
    // The end is tested only before each block: a block cut short reads as empty lines.
    while (!lines.atEnd()) {
        // The order must match Block. A file with three names and nothing else delivers those
        // three, four empty names, an empty default and seven empty types, because an empty line
        // is not the mark.
        section(receiver.listName, MaxRegLists);
        lines.skip(SpareAfterNames);
        const std::string defaultLine = lines.next();
        Deliver(receiver.defaultListName, defaultLine == NotSetMark ? "" : defaultLine);
        section(receiver.docType, MaxDocTypes);
        lines.skip(SpareAtEnd);
    }
    return read;
}

void WriteConfig(const std::string& configPath, const std::vector<std::string>& listNames,
                 const std::string& defaultListName, const std::vector<std::string>& docTypes) {
    // Without a stamp the last writer wins; the overload below refuses a file that has changed.
    WriteBlock(configPath, true, Block(listNames, defaultListName, docTypes), nullptr);
}

ListStamp WriteConfig(const std::string& configPath, const std::vector<std::string>& listNames,
                      const std::string& defaultListName, const std::vector<std::string>& docTypes,
                      const ListStamp& read) {
    return WriteBlock(configPath, true, Block(listNames, defaultListName, docTypes), &read);
}

} // namespace store
