#include "ui/ListNames.h"

#include "platform/Codec.h"
#include "ui/FixedHeightDelegate.h"

#include <QByteArray>
#include <QCollator>
#include <QComboBox>
#include <QFontMetrics>
#include <QHash>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStringList>
#include <algorithm>
#include <ranges>

namespace {

constexpr int BytesRole = Qt::UserRole;

} // namespace

bool ListNameLess(const QString& a, const QString& b) {
    static const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b) < 0;
}

void InsertListName(QListWidget* box, const std::string& name) {
    auto* item = new QListWidgetItem(codec::Decode(name));
    item->setData(BytesRole, QByteArray::fromStdString(name));
    const auto rows = std::views::iota(0, box->count());
    const int row = *std::ranges::upper_bound(rows, item->text(), ListNameLess,
                                              [box](int i) { return box->item(i)->text(); });
    box->insertItem(row, item);
}

namespace {

// Each name decoded once, in the order found.
std::vector<QString> Decoded(const std::vector<std::string>& names) {
    std::vector<QString> texts;
    texts.reserve(names.size());
    for (const std::string& name : names)
        texts.push_back(codec::Decode(name));
    return texts;
}

} // namespace

std::string FirstListName(const std::vector<std::string>& names) {
    const std::vector<QString> texts = Decoded(names);
    // The first of the least: what a stable sort would put in front.
    const auto first = std::ranges::min_element(texts, ListNameLess);
    return first == texts.end() ? std::string() : names[first - texts.begin()];
}

namespace {

// The text of `texts` that is widest in `metrics`. Measuring shapes the whole text; the
// sum of its characters' advances, looked up once per character, comes within a pixel
// or two of it (kerning), so only the few texts whose sums come nearest the greatest
// are measured.
std::size_t WidestText(const std::vector<QString>& texts, const QFontMetrics& metrics) {
    QHash<char16_t, int> advances;
    std::vector<std::pair<int, std::size_t>> sums; // (sum, index)
    sums.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        int sum = 0;
        for (const QChar c : texts[i]) {
            if (c.isSurrogate()) { // a character outside the table's range: measured whole
                sum = metrics.horizontalAdvance(texts[i]);
                break;
            }
            auto known = advances.constFind(c.unicode());
            if (known == advances.cend())
                known = advances.insert(c.unicode(), metrics.horizontalAdvance(c));
            sum += *known;
        }
        sums.emplace_back(sum, i);
    }
    constexpr std::size_t kMeasured = 16;
    const std::size_t measured = std::min(kMeasured, sums.size());
    std::partial_sort(sums.begin(), sums.begin() + measured, sums.end(),
                      [](const auto& a, const auto& b) {
                          return a.first != b.first ? a.first > b.first : a.second < b.second;
                      });
    std::size_t widest = 0;
    int widestWidth = -1;
    for (std::size_t k = 0; k < measured; ++k)
        if (const int width = metrics.horizontalAdvance(texts[sums[k].second]);
            width > widestWidth) {
            widestWidth = width;
            widest = sums[k].second;
        }
    return widest;
}

} // namespace

void TListNameBatch::MoveInto(QListWidget* box) {
    std::vector<std::string> names = std::move(names_);
    names_.clear();
    if (box->count() > 0) {
        for (const std::string& name : names)
            InsertListName(box, name);
        return;
    }
    const std::vector<QString> texts = Decoded(names);
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::ranges::stable_sort(order, ListNameLess,
                             [&texts](std::size_t i) -> const QString& { return texts[i]; });
    const std::size_t widest = texts.empty() ? 0 : WidestText(texts, box->fontMetrics());
    // Inserted in one go; the bytes the view never shows are set with its model quiet.
    QStringList sorted;
    sorted.reserve(static_cast<qsizetype>(order.size()));
    for (const std::size_t i : order)
        sorted.append(texts[i]);
    box->addItems(sorted);
    int widestRow = -1;
    {
        const QSignalBlocker quiet(box->model());
        for (int row = 0; row < box->count(); ++row) {
            const std::size_t i = order[static_cast<std::size_t>(row)];
            box->item(row)->setData(BytesRole, QByteArray::fromStdString(names[i]));
            if (i == widest)
                widestRow = row;
        }
    }
    // Every row is equally high; laid out one by one, 10,000 names take a good part of
    // a second.
    if (auto* delegate = dynamic_cast<TFixedHeightDelegate*>(box->itemDelegate())) {
        delegate->SetWidestRow(widestRow);
        box->setUniformItemSizes(true);
    }
}

std::optional<std::string> ListNameBytes(const QListWidgetItem* item) {
    const QVariant bytes = item->data(BytesRole);
    if (!bytes.isValid())
        return std::nullopt;
    return bytes.toByteArray().toStdString();
}

void AppendComboItem(QComboBox* box, const QString& text) {
    const QString shown = box->currentText();
    box->addItem(text);
    box->setCurrentIndex(-1);
    box->setEditText(shown);
}
