#pragma once

#include <QWidget>

class QLabel;

namespace corvel {

// The one empty state: a muted symbol above a semibold title and a muted, centred subtitle, stacked 10
// apart. Texts arrive localised and are shown as written. Its looks:
// - `card` (the summary tab, the pending-meeting pages): the symbol in a 42-pixel muted rounded box, the
//   title at 15, on a bordered surface card 24 in from each edge that spans the width it is given and
//   is as tall as its content;
// - `pane` (a whole pane with nothing to list): a bare 28-pixel symbol, the title at 14, no card, the
//   stack in the middle of whatever room it is given.
// Main thread.
class EmptyStateCard : public QWidget {
    Q_OBJECT

public:
    enum class Look { card, pane };

    static constexpr int kPadding = 24;
    static constexpr int kSpacing = 10;
    static constexpr int kSymbolBox = 42;
    static constexpr int kSymbolSide = 24;
    static constexpr int kPaneSymbolSide = 28;
    static constexpr qreal kRadius = 12;
    static constexpr qreal kSymbolRadius = 10;

    // A `card`.
    EmptyStateCard(const QString& title, const QString& subtitle, const QString& symbolName,
                   QWidget* parent = nullptr);
    EmptyStateCard(Look look, const QString& title, const QString& subtitle, const QString& symbolName,
                   QWidget* parent = nullptr);

    Look look() const { return look_; }
    void setTexts(const QString& title, const QString& subtitle);
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
    QLabel* title_;
    QLabel* subtitle_;
};

} // namespace corvel
