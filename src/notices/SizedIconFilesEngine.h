#pragma once

#include <QIconEngine>
#include <QMap>
#include <QString>

namespace corvel {

// An icon drawn from one square image file per size (a hicolor theme's "16x16" ... "512x512" files),
// each file read only when a pixmap near its size is first asked for, then kept in QPixmapCache. Qt's
// engine for added files decodes every file as it is added, which put eight PNG decodes (up to 512 px)
// on every start for an icon the window system asks for at one or two sizes. The icon looks the same
// in every mode and state.
class SizedIconFilesEngine final : public QIconEngine {
public:
    // The files by their side in pixels.
    explicit SizedIconFilesEngine(QMap<int, QString> files);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine* clone() const override;
    bool isNull() override;

private:
    // The smallest file at least `side` pixels wide, else the largest; files_ is not empty.
    QMap<int, QString>::const_iterator fileFor(int side) const;

    QMap<int, QString> files_;
};

} // namespace corvel
