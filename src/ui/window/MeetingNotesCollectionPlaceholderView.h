#pragma once

#include <QWidget>

class QLabel;

namespace corvel {

// A whole pane's empty state: a symbol in a rounded box above a title and a subtitle, on a card no
// wider than 520, centred with at least 40 of margin on the canvas. Texts arrive localised and are
// shown as written. Main thread.
class MeetingNotesCollectionPlaceholderView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaximumCardWidth = 520;
    static constexpr int kMargin = 40;
    static constexpr int kSymbolBox = 42;

    MeetingNotesCollectionPlaceholderView(const QString& title, const QString& subtitle,
                                          const QString& systemImage, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& subtitle);
    QWidget* card() const { return card_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* card_;
    QLabel* title_;
    QLabel* subtitle_;
};

} // namespace corvel
