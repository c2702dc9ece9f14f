#include "ui/ListNames.h"

#include "platform/Codec.h"

#include <QByteArray>
#include <QCollator>
#include <QComboBox>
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
