// The find window's results: the folding the search compares by, the stretches of a text
// that a query's words cover, the table of registrations found and how it marks them.
#pragma once

#include "store/Search.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>
#include <QStyledItemDelegate>
#include <string>
#include <vector>

// A text as the search compares it: NFKC normalised and case folded (ｶﾀｶﾅ = カタカナ,
// ＡＢＣ = abc); hiragana and katakana are told apart or not when comparing.
QString FoldForSearch(QStringView text);
// The same for the search thread, on the store's texts.
std::u16string FoldForStore(std::u16string_view text);
// The words of a query, folded as the texts are.
std::vector<std::u16string> QueryWords(const QString& query);
// The stretches of text (start, length) in which a word of words occurs, in order and
// never overlapping.
QList<QPair<int, int>> MatchSpans(const QString& text, const std::vector<std::u16string>& words,
                                  bool kanaEqual);

// The results: one row per registration found.
class TFoundModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { ListColumn, NoColumn, FileNameColumn, TypeColumn, MemoColumn, FolderColumn };
    static constexpr int ColumnCount = FolderColumn + 1;
    // The columns of the texts a search looks in; the others are never marked.
    static bool Searched(int column) { return column >= FileNameColumn; }

    explicit TFoundModel(QColor missingColour, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Clear();
    void Append(std::vector<store::SearchHit>&& hits);
    const store::SearchHit& Hit(int row) const { return rows_[static_cast<std::size_t>(row)].hit; }

private:
    struct Row {
        store::SearchHit hit;
        mutable signed char missing; // unknown (-1) until the row is first shown
    };
    QString Text(const Row& row, int column) const;

    QColor missingColour_;
    std::vector<Row> rows_;
};

// The words found paint on a marker colour, in the text colour it was made for; only in
// the columns searched.
class THighlightDelegate : public QStyledItemDelegate {
public:
    static inline const QColor Marker{255, 221, 64};

    // words and kanaEqual are those of the rows shown, kept by the window.
    THighlightDelegate(const std::vector<std::u16string>& words, const bool& kanaEqual,
                       QObject* parent)
        : QStyledItemDelegate(parent), words_(words), kanaEqual_(kanaEqual) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    const std::vector<std::u16string>& words_;
    const bool& kanaEqual_;
};
