#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;

namespace corvel {

// The picture under the pointer while a note is dragged: a document icon and the note's title on one
// line (cut at the end when long), in a rounded overlay box at most 240 wide. Rendered with
// `pixmap()` for the drag; not placed in windows. Main thread.
class MeetingNoteDragPreview : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaximumWidth = 240;

    explicit MeetingNoteDragPreview(const QString& title, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    // The preview drawn in the look of `palette` at `devicePixelRatio`.
    static QPixmap pixmap(const QString& title, const QPalette& palette, qreal devicePixelRatio);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString fullTitle_;
    QLabel* title_;
};

} // namespace corvel
