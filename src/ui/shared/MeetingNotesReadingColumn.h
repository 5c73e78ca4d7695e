#pragma once

#include <QRect>
#include <QWidget>

namespace corvel {

// Holds one content widget in a column centred in the available width and never wider than its
// maximum, with side margins, from the top: the home page's column (760 wide at most, 44 margins)
// and the note pages' reading column (720, 14). Main thread.
class MeetingNotesReadingColumn : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHomeMaximumWidth = 760;
    static constexpr int kHomeMargin = 44;
    static constexpr int kReadingMaximumWidth = 720;
    static constexpr int kReadingMargin = 14;

    // Takes `content` (reparented) into a column of at most `maximumWidth` with `margin` on each side.
    MeetingNotesReadingColumn(QWidget* content, int maximumWidth, int margin, QWidget* parent = nullptr);
    static MeetingNotesReadingColumn* homeColumn(QWidget* content, QWidget* parent = nullptr);
    static MeetingNotesReadingColumn* readingColumn(QWidget* content, QWidget* parent = nullptr);

    // Where the content goes in a column area of `width` by `height`: as wide as the area less the
    // margins allows, at most `maximumWidth`, centred with its margins, from the top. Pure.
    static QRect contentRect(int width, int height, int maximumWidth, int margin);

    QWidget* content() const { return content_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* content_;
    int maximumWidth_;
    int margin_;
};

} // namespace corvel
