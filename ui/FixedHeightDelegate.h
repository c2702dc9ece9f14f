// List boxes whose items are a fixed number of pixels high, unless the font needs more.
#pragma once

#include <QStyledItemDelegate>
#include <algorithm>

// The height the forms give their list boxes' items.
inline constexpr int FormItemHeight = 12;

class TFixedHeightDelegate : public QStyledItemDelegate {
public:
    TFixedHeightDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent), height_(height) {}
    // A box with uniform item sizes asks for one item's size and gives it to all: that of
    // `row` (its widest), so that no longer name is cut short.
    void SetWidestRow(int row) { widestRow_ = row; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QModelIndex widest = widestRow_ >= 0 ? index.siblingAtRow(widestRow_) : QModelIndex();
        // A row lower than the font's ascent and descent cuts off descenders and
        // underscores ("my_list.pwl" would read "my list.pwl").
        return {QStyledItemDelegate::sizeHint(option, widest.isValid() ? widest : index).width(),
                std::max(height_, option.fontMetrics.height())};
    }

private:
    int height_;
    int widestRow_ = -1;
};
