#pragma once

#include <QWidget>

class QLabel;

namespace corvel {

class CorvelSymbolView;

// A whole pane's placeholder (the home page with nothing to list): a muted symbol, a semibold title
// and a muted, centred subtitle, stacked in the middle of whatever room it is given. Texts arrive
// localised and are shown as written. Main thread.
class PlaceholderPane : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSpacing = 10;
    static constexpr int kSymbolSide = 28;

    PlaceholderPane(const QString& title, const QString& subtitle, const QString& symbolName,
                    QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }

private:
    QLabel* title_;
    QLabel* subtitle_;
};

} // namespace corvel
