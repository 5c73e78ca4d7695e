#pragma once

#include <QGraphicsEffect>
#include <QPixmap>
#include <QPoint>

namespace corvel {

// Draws its widget at an opacity from one picture of it, made the first time it is drawn and kept
// while only the opacity changes: a fade then costs one blend of that picture a frame, where Qt's own
// opacity effect renders the widget and all its children again at every step. The picture is made
// again after the widget changes size, palette or style (refresh()), and dropped when the effect is
// switched off (setEnabled(false)), so a hidden widget keeps no copy of itself. Suits widgets whose
// look does not change while they fade, such as loading placeholders. Main thread.
class CachedOpacityEffect final : public QGraphicsEffect {
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)

public:
    explicit CachedOpacityEffect(QObject* parent = nullptr);

    qreal opacity() const { return opacity_; }
    void setOpacity(qreal opacity);
    // Drops the picture: the next draw makes a new one.
    void refresh();
    bool holdsPicture() const { return !picture_.isNull(); }
    // How many pictures were made, for tests that check a fade draws none.
    int pictureCount() const { return pictureCount_; }

protected:
    void draw(QPainter* painter) override;
    void sourceChanged(ChangeFlags flags) override;

private:
    qreal opacity_ = 1;
    QPixmap picture_;
    QPoint pictureOffset_;
    int pictureCount_ = 0;
};

} // namespace corvel
