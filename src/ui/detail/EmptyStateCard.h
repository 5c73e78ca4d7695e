#pragma once

#include <QWidget>

class QLabel;

namespace corvel {

// The empty-state card of the summary tab and the pending-meeting pages: a muted symbol in a 42-pixel
// rounded box, a semibold title and a muted, centred subtitle, on a bordered surface card 24 in from
// each edge. It spans the width it is given and is as tall as its content. Texts arrive localised and
// are shown as written. Main thread.
class EmptyStateCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPadding = 24;
    static constexpr int kSpacing = 10;
    static constexpr int kSymbolBox = 42;
    static constexpr int kSymbolSide = 24;
    static constexpr qreal kRadius = 12;
    static constexpr qreal kSymbolRadius = 10;

    EmptyStateCard(const QString& title, const QString& subtitle, const QString& symbolName,
                   QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& subtitle);
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_;
    QLabel* subtitle_;
};

} // namespace corvel
