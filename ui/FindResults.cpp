/*
 * Folds text for comparison, finds where a query's words lie in a shown text, and supplies the
 * found registrations to a table that paints those places marked. Queries, shown texts and the
 * fold handed to the store's searcher by default go through FoldForSearch, so that matching and
 * marking follow the same rules. The model keeps the hits as the search delivered them and decodes
 * a cell when a view asks for it; the delegate takes that decoded text, has MatchSpans locate the
 * words and draws it piece by piece.
 */
#include "ui/FindResults.h"

#include "platform/Codec.h"
#include "ui/MainMessages.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace {

std::u16string ToU16(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

// A character that belongs to the one before it: a combining mark, or a voiced sound mark
// that NFKC joins to the kana before it (ｶﾞ = ガ).
bool JoinsPrevious(QChar c) {
    // A low surrogate counts as joined, so that a surrogate pair is folded whole and not as two
    // halves.
    const auto cat = c.category();
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining ||
           cat == QChar::Mark_Enclosing || c == u'\uFF9E' || c == u'\uFF9F' || c.isLowSurrogate();
}

} // namespace

// The result can differ in length from the input: ｶﾞ shrinks from two units to one, ㍑ grows from
// one to four (リットル). Positions in folded text are therefore not positions in the original.
QString FoldForSearch(QStringView text) {
    return text.toString().normalized(QString::NormalizationForm_KC).toCaseFolded();
}

std::u16string FoldForStore(std::u16string_view text) {
    // The view borrows the caller's characters without copying; they need to live only until the
    // fold returns its own string.
    const QString folded = FoldForSearch(QStringView(reinterpret_cast<const QChar*>(text.data()),
                                                     static_cast<qsizetype>(text.size())));
    return ToU16(folded);
}

// The words come out already folded, as MatchSpans needs them: it folds the text but not the
// words.
std::vector<std::u16string> QueryWords(const QString& query) {
    return store::SplitWords(ToU16(FoldForSearch(query)));
}

// Gives start and length pairs in units of the unfolded text, in ascending order. Matches that
// overlap or adjoin come out as one span, and an empty word marks nothing.
QList<QPair<int, int>> MatchSpans(const QString& text, const std::vector<std::u16string>& words,
                                  bool kanaEqual) {
    // Each character with what joins it is folded on its own, so that a place in the
    // folded text leads back to the characters it came from.
    std::u16string folded;
    std::vector<int> from; // for each unit of folded, the index of its character in text
    std::vector<int> ends; // for each character start, where it ends in text
    for (int i = 0; i < text.size();) {
        int end = i + 1;
        while (end < text.size() && JoinsPrevious(text[end]))
            ++end;
        const std::u16string piece = ToU16(FoldForSearch(QStringView(text).mid(i, end - i)));
        folded += piece;
        // For "ｶﾞ1" the first piece is ガ, giving from {0} and ends {2, 2}; the second adds 2 to
        // from and 3 to ends. A character that folds to several units repeats its index in from,
        // once for each unit.
        from.insert(from.end(), piece.size(), i);
        ends.resize(static_cast<std::size_t>(end), end);
        std::fill(ends.begin() + i, ends.end(), end);
        i = end;
    }
    std::vector<bool> marked(static_cast<std::size_t>(text.size()), false);
    for (const std::u16string& word : words) {
        for (std::size_t at = 0; !word.empty() && at < folded.size();) {
            const std::size_t found =
                store::FindWord(std::u16string_view(folded).substr(at), word, kanaEqual);
            if (found == std::u16string::npos)
                break;
            // FindWord searched a tail of the text, so its result is counted from at.
            const std::size_t first = at + found;
            const std::size_t last = first + word.size() - 1;
            const int start = from[first];
            // A match that ends inside an expanded character marks all of it: リット in ㍑ has last =
            // 2, from[2] = 0 and ends[0] = 1, so the single character is marked.
            const int stop = ends[static_cast<std::size_t>(from[last])];
            std::fill(marked.begin() + start, marked.begin() + stop, true);
            // One unit on, not one word on, so that overlapping matches count: "aa" in "aaa" is
            // found at 0 and at 1, and all three letters are marked.
            at = first + 1;
        }
    }
    QList<QPair<int, int>> spans;
    for (int i = 0; i < text.size();) {
        if (!marked[static_cast<std::size_t>(i)]) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < text.size() && marked[static_cast<std::size_t>(i)])
            ++i;
        spans.append({start, i - start});
    }
    return spans;
}

TFoundModel::TFoundModel(QColor missingColour, QObject* parent)
    : QAbstractTableModel(parent), missingColour_(missingColour) {}

int TFoundModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TFoundModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString TFoundModel::Text(const Row& row, int column) const {
    using F = store::ListTexts;
    const store::SearchHit& hit = row.hit;
    switch (column) {
    case ListColumn:
        return codec::Decode(hit.listName);
    case NoColumn:
        return QString::number(hit.DocNo());
    case FileNameColumn:
        return codec::Decode(hit.Text(F::FileName));
    case TypeColumn:
        return codec::Decode(hit.Text(F::DocType));
    case MemoColumn:
        return codec::Decode(hit.Text(F::Memo));
    case FolderColumn:
        return codec::Decode(hit.Text(F::Folder));
    default:
        return {};
    }
}

QVariant TFoundModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Decoded when shown: a search may find a quarter of a million registrations.
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return Text(row, index.column());
    case Qt::TextAlignmentRole:
        return index.column() == NoColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                          : QVariant();
    case Qt::ForegroundRole:
    case Qt::ToolTipRole:
        if (index.column() != FileNameColumn)
            return {};
        // Looked at only for the rows shown: a document that is gone is marked as in the rows.
        if (row.missing < 0) {
            // The answer is kept in the row, -1 standing for not yet looked at, because views ask
            // for these roles at every repaint and a file check may be slow. It holds until the
            // rows are cleared, even if the file comes or goes meanwhile.
            row.missing =
                store::FileExists(store::DocPath(row.hit.Text(store::ListTexts::Folder),
                                                 row.hit.Text(store::ListTexts::FileName)))
                    ? 0
                    : 1;
        }
        if (!row.missing)
            return {};
        return role == Qt::ForegroundRole ? QVariant(missingColour_) : QVariant(kMissingTip);
    default:
        return {};
    }
}

QVariant TFoundModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Indexed by column number, so the order must follow the column constants used in Text.
    static const char* const titles[] = {"資料リスト", "資料No.",    "資料のファイル名",
                                         "資料の種類", "資料の説明", "ディレクトリ"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(titles[section]) : QVariant();
}

void TFoundModel::Clear() {
    // An empty table is not drawn again: the first frame after a key is that of results.
    if (rows_.empty())
        return;
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void TFoundModel::Append(std::vector<store::SearchHit>&& hits) {
    if (hits.empty())
        return;
    const int first = rowCount();
    // The last row is inclusive: with 3 rows present and 2 arriving, the call names rows 3 to 4.
    // No hits would give a last row before the first, hence the early return.
    beginInsertRows({}, first, first + static_cast<int>(hits.size()) - 1);
    rows_.reserve(rows_.size() + hits.size());
    for (store::SearchHit& hit : hits)
        rows_.push_back(Row{std::move(hit), -1});
    endInsertRows();
}

void THighlightDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    // Fills in the model's text and also its foreground colour, which is how the colour of a
    // missing document reaches ink below.
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // The style then paints only the background, selection and focus; with the text left in, it
    // would be drawn twice.
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect area =
        style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(3, 0, -3, 0);
    const bool selected = opt.state & QStyle::State_Selected;
    const QColor ink = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    painter->save();
    // Pieces are drawn at full width without an ellipsis, so a long text is cut off at the cell's
    // edge.
    painter->setClipRect(area);
    painter->setFont(opt.font);
    const QFontMetrics metrics(opt.font);
    int x = area.left();
    int at = 0;
    // Each call moves x on by the width drawn, so pieces must come in text order. Empty ones are
    // skipped, as when a match starts the text or directly ends it.
    const auto draw = [&](int start, int length, bool marked) {
        if (length <= 0)
            return;
        const QString piece = text.mid(start, length);
        const int width = metrics.horizontalAdvance(piece);
        const QRect box(x, area.top(), width, area.height());
        if (marked) {
            painter->fillRect(box.adjusted(0, 1, 0, -1), Marker);
            painter->setPen(Qt::black);
        } else {
            painter->setPen(ink);
        }
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, piece);
        x += width;
    };
    if (TFoundModel::Searched(index.column())) {
        // For "abcde" with the span {1, 2} this draws "a" plain and "bc" marked, leaving at = 3
        // for the "de" drawn after the loop.
        for (const auto& [start, length] : MatchSpans(text, words_, kanaEqual_)) {
            draw(at, start - at, false);
            draw(start, length, true);
            at = start + length;
        }
    }
    // In a column that is not searched at is still 0, and this draws the whole text plain.
    draw(at, static_cast<int>(text.size()) - at, false);
    painter->restore();
}
