#pragma once

#include <QWidget>

class QLabel;

namespace corvel {

class EmptyStateCard;

// A whole pane's empty state on the canvas: the empty-state card, no wider than 520, centred with at
// least 40 of margin. Texts arrive localised and are shown as written. Main thread.
class MeetingNotesCollectionPlaceholderView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaximumCardWidth = 520;
    static constexpr int kMargin = 40;

    MeetingNotesCollectionPlaceholderView(const QString& title, const QString& subtitle,
                                          const QString& systemImage, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& subtitle);
    EmptyStateCard* card() const { return card_; }
    QLabel* titleLabel() const;
    QLabel* subtitleLabel() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EmptyStateCard* card_;
};

} // namespace corvel
