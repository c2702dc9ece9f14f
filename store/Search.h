// Finding registrations in every list of a folder. Lists are only read, each under a
// shared lock for its one read, and never written. Unicode normalisation and case
// folding need tables that the windows' toolkit already has, so the caller folds the
// decoded texts; this part decodes, splits the query, compares and remembers what it has
// read until a list file changes.
#pragma once

#include "store/DocList.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace store {

// The UTF-16 text of code page 932 bytes, the same text cp932::ToUtf8 gives (a lead
// byte alone at the end dropped, other invalid bytes U+FFFD); safe on any thread.
std::u16string DecodeCp932(std::string_view sjis);

// A hiragana as the katakana of the same sound; any other unit as it is.
char16_t KanaFolded(char16_t c);
// The words of a query: split at spaces, full- or half-width, and at tabs.
std::vector<std::u16string> SplitWords(std::u16string_view query);
// Where word first occurs in text, hiragana and katakana equal when kanaEqual; npos when
// nowhere. Both are folded alike by the caller.
std::size_t FindWord(std::u16string_view text, std::u16string_view word, bool kanaEqual);

// The four texts of each used registration of a list as read, in slot order; never
// changed once made, so that hits can share it with the list's next reading.
struct ListTexts {
    enum Field { FileName, Folder, DocType, Memo };
    std::vector<std::int32_t> numbers;
    std::string raw; // code page 932, the four texts of each registration in turn
    std::vector<std::uint32_t> ends;
    std::string_view Text(int slot, Field field) const {
        const std::size_t k = static_cast<std::size_t>(slot) * 4 + field;
        const std::uint32_t start = k == 0 ? 0 : ends[k - 1];
        return std::string_view(raw).substr(start, ends[k] - start);
    }
};

struct SearchHit {
    std::string listName; // code page 932
    int slot = 0;
    std::shared_ptr<const ListTexts> texts;

    std::int32_t DocNo() const { return texts->numbers[static_cast<std::size_t>(slot)]; }
    std::string Text(ListTexts::Field field) const { return std::string(texts->Text(slot, field)); }
};

struct SearchQuery {
    std::vector<std::u16string> words; // folded as the texts are; none finds nothing
    bool kanaEqual = true;
};

// The lists to look at: names in order, and the entries of the folder named as lists that
// can be none (counted with the lists that cannot be read).
struct ListSet {
    std::vector<std::string> names;
    int passedOver = 0;
};

struct SearchOutcome {
    int listsRead = 0;  // lists looked at, readable or not
    int unreadable = 0; // lists passed over because they could not be read
    int hits = 0;
    bool cancelled = false;
};

// What has been read stays known until its file changes. File times move in steps of
// the kernel's clock tick: a write in the same step as a read leaves the file's stamp as
// it was, so a stamp younger than a step is never trusted and the file is read again.
class ListSearcher {
public:
    // NFKC normalisation and case folding of a decoded text (kana are folded here).
    using Fold = std::function<std::u16string(std::u16string_view)>;
    // The time of day in nanoseconds, as file times count it.
    using Clock = std::function<std::int64_t()>;
    explicit ListSearcher(Fold fold, Clock now = {});

    // Every list of installDir (FindListFiles, sorted by name), found again only when
    // the folder changed.
    const ListSet& ListsOf(const std::string& installDir);

    // Looks at the lists of names in installDir in order, only names that are list names.
    // A registration is found when every word occurs in its file name, folder, type or
    // description. onHits gets the hits of each list that has some, in slot order;
    // goOn is asked before each list with the count looked at so far, and false stops.
    SearchOutcome Search(const std::string& installDir, const ListSet& lists,
                         const SearchQuery& query,
                         const std::function<void(std::vector<SearchHit>&&)>& onHits,
                         const std::function<bool(int listsRead)>& goOn);

    // Reads every list that changed since it was last read, so that the next search
    // finds them at hand; goOn as for Search.
    void Prepare(const std::string& installDir, const ListSet& lists,
                 const std::function<bool(int listsRead)>& goOn);

private:
    struct Stamp {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        std::int64_t mtimeNs = 0, ctimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    // The used registrations of one list as read, and their texts folded.
    struct Read {
        Stamp stamp;
        bool readable = false;
        bool settled = false; // the stamp is older than a step of the clock: a change shows
        std::shared_ptr<const ListTexts> texts;
        std::u16string folded; // the same texts folded
        std::vector<std::uint32_t> foldedEnds;
    };
    // The folder's list names as last found.
    struct Folder {
        std::string path;
        Stamp stamp;
        bool settled = false;
        ListSet lists;
    };
    static Stamp StampOf(const struct stat& info);
    bool Settled(const Stamp& stamp) const;
    const Read& Look(const std::string& installDir, const std::string& name);
    void Fill(Read& read, const TDocList& list, int count);

    Fold fold_;
    Clock now_;
    std::unordered_map<std::string, Read> reads_;
    Folder folder_;
};

} // namespace store
