/*
 * Finds words in the records of a folder's lists. ListsOf gives the names; Search goes through
 * them and has Look supply the texts, which Fill decodes through a table and folds. Folder and
 * list results are kept with a stamp of the file's state and used again while that stamp stays the
 * same and is old enough to rely on. Prepare fills the same store ahead of a search. No lock
 * guards these members, so calls on one searcher must not overlap.
 */
#include "store/Search.h"

#include "store/Cp932.h"
#include "store/FileIo.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <iconv.h>
#include <memory>
#include <sys/stat.h>
#include <time.h>

namespace store {
namespace {

constexpr char16_t Invalid = u'\uFFFD';
// Marks in single a byte that begins a pair. It gets neither into pairs nor into decoded text.
constexpr char16_t Lead = 0xFFFF; // never a character of code page 932

// Every single byte and every pair of code page 932 as glibc's converter reads them, made
// once: a look-up costs far less than a call into iconv for each text of every list.
// Nothing to destroy at exit, when a search thread may still decode.
struct DecodeTable {
    char16_t single[256];
    // For あ, bytes 82 A0, single[0x82] is Lead and the character U+3042 stands at 0x82 * 256 +
    // 0xA0 = 33440.
    std::array<char16_t, 256 * 256> pairs; // [lead * 256 + trail], Invalid for no character

    DecodeTable() {
        pairs.fill(Invalid);
        iconv_t cd = iconv_open("UTF-16LE", "CP932");
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert CP932 to UTF-16LE");
        const std::unique_ptr<void, int (*)(iconv_t)> closer(cd, iconv_close);
        for (int b = 0; b < 256; ++b) {
            const char in[1] = {static_cast<char>(b)};
            single[b] = Convert(cd, in, 1);
            if (single[b] != Lead)
                continue;
            for (int t = 0; t < 256; ++t) {
                const char two[2] = {static_cast<char>(b), static_cast<char>(t)};
                const char16_t c = Convert(cd, two, 2);
                pairs[b * 256 + t] = c == Lead ? Invalid : c;
            }
        }
    }

    // One character from all of in; Lead when in is the start of a longer one.
    static char16_t Convert(iconv_t cd, const char* bytes, std::size_t size) {
        // Back to the initial state, so that an earlier failed or incomplete conversion has no
        // effect on this one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(bytes);
        std::size_t srcLeft = size;
        char out[8];
        char* dst = out;
        std::size_t dstLeft = sizeof out;
        const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // EINVAL means the input ends inside a character: for one byte that makes it a lead byte,
        // while a pair that still is not complete counts as no character.
        if (rc == static_cast<std::size_t>(-1))
            return errno == EINVAL && size == 1 ? Lead : Invalid;
        // Code page 932 lies wholly in the basic plane: one unit for all bytes read.
        if (srcLeft != 0 || sizeof out - dstLeft != 2)
            return Invalid;
        // Low byte first: 42 30 gives 0x3042. The unsigned casts keep bytes from 80 up from being
        // sign-extended.
        return static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                     static_cast<unsigned char>(out[1]) << 8);
    }
};

const DecodeTable& Table() {
    static const DecodeTable table;
    return table;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\u3000' || c == u'\t'; }

bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::int64_t Ns(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

// A list replaced by renaming gets another inode, and ctime moves even when a program sets mtime
// back.
ListSearcher::Stamp ListSearcher::StampOf(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, Ns(info.st_mtim), Ns(info.st_ctim)};
}

std::u16string DecodeCp932(std::string_view sjis) {
    const DecodeTable& table = Table();
    std::u16string out;
    out.reserve(sjis.size());
    for (std::size_t i = 0; i < sjis.size(); ++i) {
        const auto b = static_cast<unsigned char>(sjis[i]);
        const char16_t c = table.single[b];
        if (c != Lead) {
            out += c;
        } else if (i + 1 == sjis.size()) {
            break; // a lead byte cut off at the end
        } else {
            // With 82 20, the lead byte becomes U+FFFD and the space survives; skipping both would
            // swallow a character that is fine by itself.
            const char16_t pair = table.pairs[b * 256 + static_cast<unsigned char>(sjis[i + 1])];
            out += pair;
            if (pair != Invalid)
                ++i; // else the next byte is read on its own
        }
    }
    return out;
}

// か U+304B becomes カ U+30AB. One unit stays one unit, so positions in folded and unfolded text
// agree.
char16_t KanaFolded(char16_t c) {
    // ぁ..ゖ and the iteration marks ゝゞ have their katakana 0x60 higher.
    if ((c >= u'\u3041' && c <= u'\u3096') || c == u'\u309D' || c == u'\u309E')
        return static_cast<char16_t>(c + 0x60);
    return c;
}

std::vector<std::u16string> SplitWords(std::u16string_view query) {
    std::vector<std::u16string> words;
    std::size_t i = 0;
    while (i < query.size()) {
        while (i < query.size() && IsSpace(query[i]))
            ++i;
        const std::size_t start = i;
        while (i < query.size() && !IsSpace(query[i]))
            ++i;
        // A blank at the end of the query leaves nothing to add; an empty word would match every
        // record.
        if (i > start)
            words.emplace_back(query.substr(start, i - start));
    }
    return words;
}

std::size_t FindWord(std::u16string_view text, std::u16string_view word, bool kanaEqual) {
    if (!kanaEqual)
        return text.find(word);
    // std::search would report an empty word in an empty text as not found, whereas find gives 0.
    if (word.empty())
        return 0;
    const auto equal = [](char16_t a, char16_t b) { return KanaFolded(a) == KanaFolded(b); };
    const auto at = std::search(text.begin(), text.end(), word.begin(), word.end(), equal);
    return at == text.end() ? std::u16string_view::npos
                            : static_cast<std::size_t>(at - text.begin());
}

ListSearcher::ListSearcher(Fold fold, Clock now) : fold_(std::move(fold)), now_(std::move(now)) {
    if (!now_)
        now_ = [] {
            timespec t{};
            ::clock_gettime(CLOCK_REALTIME, &t);
            return Ns(t);
        };
}

// A second write in the same clock tick can leave the stamp as it was, so a stamp is relied on
// only when both times lie more than 100 ms back. A list written 50 ms ago is read again at the
// next look, and so is one dated in the future.
bool ListSearcher::Settled(const Stamp& stamp) const {
    // Coarser than any kernel's tick.
    constexpr std::int64_t Step = 100'000'000;
    const std::int64_t now = now_();
    return now - stamp.mtimeNs > Step && now - stamp.ctimeNs > Step;
}

const ListSet& ListSearcher::ListsOf(const std::string& installDir) {
    struct stat info {};
    const bool known = ::stat(installDir.c_str(), &info) == 0;
    if (known && folder_.settled && folder_.path == installDir && folder_.stamp == StampOf(info))
        return folder_.lists;
    // The stamp was taken before the listing, so a list added while the folder is being read moves
    // the folder's times past it. After a failed stat settled stays false and the next call lists
    // again. Lists returned earlier by reference are replaced here.
    folder_ = Folder{installDir, StampOf(info), false, {}};
    folder_.lists.names = FindListFiles(installDir, &folder_.lists.passedOver);
    std::sort(folder_.lists.names.begin(), folder_.lists.names.end());
    folder_.settled = known && Settled(folder_.stamp);
    return folder_.lists;
}

// Lays the texts end to end, four to a record, and notes at slot * 4 + field where each one stops:
// "ab", "", "c", "" give 2, 2, 3, 3. Search counts on this layout. Bytes and UTF-16 units differ
// in number, so raw and folded have their own ends.
void ListSearcher::Fill(Read& read, const TDocList& list, int count) {
    // A new object rather than the old one refilled: hits already handed out share the old texts.
    auto texts = std::make_shared<ListTexts>();
    read.folded.clear();
    read.foldedEnds.clear();
    for (int i = 0; i < count; ++i) {
        const TDocRecord& record = list[i];
        texts->numbers.push_back(record.DocNo);
        for (const std::string& text : {record.DocFilename.value(), record.DocFolder.value(),
                                        record.DocType.value(), record.DocMemo.value()}) {
            texts->raw += text;
            texts->ends.push_back(static_cast<std::uint32_t>(texts->raw.size()));
            if (IsAscii(text)) {
                // Normalising leaves ASCII as it is; folding its case is lowering it.
                for (char c : text)
                    read.folded += static_cast<char16_t>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            } else {
                read.folded += fold_(DecodeCp932(text));
            }
            read.foldedEnds.push_back(static_cast<std::uint32_t>(read.folded.size()));
        }
    }
    read.texts = std::move(texts);
}

const ListSearcher::Read& ListSearcher::Look(const std::string& installDir,
                                             const std::string& name) {
    // Keyed by name alone; for a list of the same name in another folder, the device and inode in
    // the stamp differ and it is read afresh.
    Read& read = reads_[name];
    try {
        const std::string path = ListFilePath(installDir, name);
        // A list known and unchanged is not opened again; one that changed is read as any
        // list is, under the rules for links and locks.
        struct stat info {};
        if (read.readable && read.settled && ::stat(path.c_str(), &info) == 0 &&
            read.stamp == StampOf(info))
            return read;
        const io::OpenFile file =
            io::OpenExisting(path, io::Want::Read, io::Lock::Shared, io::OpenFailText(path));
        TDocList list{};
        io::ReadUpTo(file.fd.Get(), list.data(), ListFileSize, io::IoFailText(path));
        Fill(read, list, CountDocs(list));
        read.stamp = StampOf(file.info);
        read.readable = true;
        read.settled = Settled(read.stamp);
    } catch (const std::exception&) {
        // Missing, held by another program, unreadable, or no list's name: passed over.
        read = Read{};
    }
    return read;
}

// Failures are not reported here; Search meets them again and counts them.
void ListSearcher::Prepare(const std::string& installDir, const ListSet& lists,
                           const std::function<bool(int listsRead)>& goOn) {
    int done = 0;
    for (const std::string& name : lists.names) {
        if (!goOn(done))
            return;
        Look(installDir, name);
        ++done;
    }
}

// Words have to come folded the way fold_ folds the texts, since they are compared as given. A
// record is a hit when every word occurs in at least one of its four texts, not necessarily the
// same one; no word is matched across two texts.
SearchOutcome ListSearcher::Search(const std::string& installDir, const ListSet& lists,
                                   const SearchQuery& query,
                                   const std::function<void(std::vector<SearchHit>&&)>& onHits,
                                   const std::function<bool(int listsRead)>& goOn) {
    SearchOutcome outcome;
    outcome.unreadable = lists.passedOver;
    for (const std::string& name : lists.names) {
        if (!goOn(outcome.listsRead)) {
            outcome.cancelled = true;
            return outcome;
        }
        ++outcome.listsRead;
        if (!IsListName(name)) {
            ++outcome.unreadable;
            continue;
        }
        const Read& read = Look(installDir, name);
        if (!read.readable) {
            ++outcome.unreadable;
            continue;
        }
        // Placed after Look so that unreadable lists are counted even for an empty query; further
        // down, all_of over no words would make every record a hit.
        if (query.words.empty())
            continue;
        std::vector<SearchHit> hits;
        const std::u16string_view folded = read.folded;
        for (std::size_t slot = 0; slot < read.texts->numbers.size(); ++slot) {
            const auto text = [&](std::size_t field) {
                // Slot 2, field 1 gives k = 9: the text runs from foldedEnds[8] to foldedEnds[9].
                const std::size_t k = slot * 4 + field;
                const std::uint32_t start = k == 0 ? 0 : read.foldedEnds[k - 1];
                return folded.substr(start, read.foldedEnds[k] - start);
            };
            const bool found = std::all_of(
                query.words.begin(), query.words.end(), [&](const std::u16string& word) {
                    for (std::size_t field = 0; field < 4; ++field)
                        if (FindWord(text(field), word, query.kanaEqual) !=
                            std::u16string_view::npos)
                            return true;
                    return false;
                });
            if (!found)
                continue;
            hits.push_back(SearchHit{name, static_cast<int>(slot), read.texts});
        }
        if (!hits.empty()) {
            outcome.hits += static_cast<int>(hits.size());
            onHits(std::move(hits));
        }
    }
    return outcome;
}

} // namespace store
