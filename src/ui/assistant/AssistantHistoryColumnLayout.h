#pragma once

#include <QLayout>
#include <QList>

namespace corvel {

// The assistant history's column: its widgets stacked from the top at the column's full width, a
// fixed gap apart, hidden ones left out, each as tall as it asks to be at that width; space left
// over stays below the last one. A box layout also asks every row for its least height, which Qt
// does not remember, so each pass walked every row's whole tree of widgets; this layout asks a row
// only what its layout item remembers until that row changes, and places only the rows whose
// rectangle changed, so one row growing moves just the rows after it. Its own least height is only
// its margins: the scroll area around the column takes the height from heightForWidth. Main thread.
class AssistantHistoryColumnLayout : public QLayout {
    Q_OBJECT

public:
    explicit AssistantHistoryColumnLayout(QWidget* parent = nullptr);
    ~AssistantHistoryColumnLayout() override;
    AssistantHistoryColumnLayout(const AssistantHistoryColumnLayout&) = delete;
    AssistantHistoryColumnLayout& operator=(const AssistantHistoryColumnLayout&) = delete;

    // The column holds exactly these widgets, in this order (null and repeated ones skipped). A widget
    // already in it keeps its item and the sizes the item remembers; one no longer listed only leaves
    // the layout.
    void setWidgets(const QList<QWidget*>& widgets);
    // `to` takes the place of `from`, which only leaves the layout; false when `from` is not in it or
    // `to` already is.
    bool putInPlaceOf(QWidget* from, QWidget* to);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    using QLayout::indexOf;
    int indexOf(const QWidget* widget) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

private:
    int gap() const;
    // The height of the visible items stacked at this outer width, margins included.
    int stackedHeight(int width) const;

    QList<QLayoutItem*> items_;
    // The width last laid out at, kept across invalidations so a size hint asks the width the rows
    // were last measured at, never a new one.
    int laidOutWidth_ = -1;
    mutable int measuredWidth_ = -1;
    mutable int measuredHeight_ = 0;
};

} // namespace corvel
