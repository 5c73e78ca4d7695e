#pragma once

#include <QLayout>
#include <QList>

class QLayoutItem;

namespace corvel {

// A row of controls at their preferred widths, leading-aligned, that continues on a new line when the
// next control would not fit: a narrow panel or a long translation never squeezes a button's title.
// Its height follows its width. Each control keeps its vertical size; lines are `spacing` apart.
class WrappingRowLayout : public QLayout {
public:
    explicit WrappingRowLayout(int spacing, QWidget* parent = nullptr);
    ~WrappingRowLayout() override;

    WrappingRowLayout(const WrappingRowLayout&) = delete;
    WrappingRowLayout& operator=(const WrappingRowLayout&) = delete;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the visible items out in `rect`; places them only when `apply`. Returns the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
};

} // namespace corvel
