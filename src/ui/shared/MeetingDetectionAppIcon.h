#pragma once

#include "notices/MeetingDetectionApp.h"

#include <QIcon>
#include <QString>
#include <QWidget>

namespace corvel {

class MeetingDetectionApplicationResolver;

// A meeting app's own icon on a small rounded tile (the meeting prompt, the tray's meeting notice, the
// detection settings): the app's icon fitted inside the tile, or else a globe for a browser and a video
// camera for a meeting app. The icon is either looked up at each paint (the resolver keeps its answers
// for a few seconds) or given when the tile is made, looked up beforehand off the main thread.
// Decorative: out of the accessibility tree. Main thread.
class MeetingDetectionAppIcon : public QWidget {
    Q_OBJECT

public:
    struct Metrics {
        qreal cornerRadius;
        // Between the tile's edge and the app's icon.
        qreal imageInset;
        qreal symbolSize;
        friend bool operator==(const Metrics&, const Metrics&) = default;
    };

    // `resolver` is not owned and outlives the tile; without one the tile shows the symbol.
    MeetingDetectionAppIcon(const MeetingDetectionApp& app, qreal size,
                            const MeetingDetectionApplicationResolver* resolver, QWidget* parent = nullptr);
    // With `icon` found beforehand; a null icon shows the symbol.
    MeetingDetectionAppIcon(const MeetingDetectionApp& app, qreal size, QIcon icon,
                            QWidget* parent = nullptr);

    static Metrics metrics(qreal size);
    static QString fallbackSymbol(MeetingDetectionAppKind kind);

    const MeetingDetectionApp& app() const { return app_; }
    void setApp(const MeetingDetectionApp& app);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MeetingDetectionApp app_;
    qreal size_;
    const MeetingDetectionApplicationResolver* resolver_;
    QIcon icon_;
};

} // namespace corvel
