#include "ui/ListNames.h"

#include "platform/Codec.h"
#include "ui/FixedHeightDelegate.h"

#include <QByteArray>
#include <QCollator>
#include <QComboBox>
#include <QFontMetrics>
#include <QListWidget>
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

void ListNameBatch::MoveInto(QListWidget* box) {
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
    const QFontMetrics metrics = box->fontMetrics();
    int widestRow = -1;
    int widestWidth = -1;
    for (const std::size_t i : order) {
        auto* item = new QListWidgetItem(texts[i]);
        item->setData(BytesRole, QByteArray::fromStdString(names[i]));
        box->addItem(item);
        if (const int width = metrics.horizontalAdvance(texts[i]); width > widestWidth) {
            widestWidth = width;
            widestRow = box->count() - 1;
        }
    }
    // Every row is equally high; laid out one by one, 10,000 names take a good part of
    // a second.
    if (auto* delegate = dynamic_cast<FixedHeightDelegate*>(box->itemDelegate())) {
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
