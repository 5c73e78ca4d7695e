#pragma once

#include "ui/design/CorvelButton.h"

namespace corvel {

// The panel's record button: the record icon (the stop icon while recording) and the title at the
// leading edge of a full-width primary (danger while recording) button. A title too long for one line,
// such as the allowance that blocks a start, wraps instead of being cut. Main thread.
class MenuRecordButton : public CorvelButton {
    Q_OBJECT

public:
    static constexpr int kIconSize = 14;
    static constexpr int kIconSpacing = 7;

    explicit MenuRecordButton(QWidget* parent = nullptr);

    bool showsStopIcon() const { return recording_; }
    void setRecordingLook(bool recording);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kPadding = 12;
    static constexpr int kVerticalPadding = 7;
    static constexpr int kMinimumHeight = 32;
    qreal textWidth(int width) const;
    QRectF textBounds(int width) const;

    bool recording_ = false;
};

} // namespace corvel
