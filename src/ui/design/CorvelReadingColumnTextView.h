#pragma once

#include <QTextBrowser>

namespace corvel {

// A text view whose lines stay in a centred column at most 720 wide: on every resize the document's
// side margins become max(floor((viewport width - 720) / 2), 14), set only when they change. Uses the
// overlay scroll bar, so the column does not move when the bar appears. Main thread.
class CorvelReadingColumnTextView : public QTextBrowser {
    Q_OBJECT

public:
    static constexpr int kColumnWidth = 720;
    static constexpr int kMinimumInset = 14;

    explicit CorvelReadingColumnTextView(QWidget* parent = nullptr);

    static qreal inset(int viewportWidth);
    qreal currentInset() const;

Q_SIGNALS:
    // The side margins were set to `inset`.
    void readingInsetChanged(qreal inset);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyReadingColumnInset();
};

} // namespace corvel
