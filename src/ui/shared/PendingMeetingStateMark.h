#pragma once

#include "ui/shared/PendingMeetingStatusPresentation.h"

#include <QWidget>

namespace corvel {

// A pending meeting's state as a bare symbol in its tint, centred in 16 x 16, with no background. The
// title is its tooltip and its spoken name. Main thread.
class PendingMeetingStateMark : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSide = 16;
    static constexpr qreal kSymbolSide = 11;

    explicit PendingMeetingStateMark(const PendingMeetingStatusPresentation& status,
                                     QWidget* parent = nullptr);

    const PendingMeetingStatusPresentation& status() const { return status_; }
    void setStatus(const PendingMeetingStatusPresentation& status);

    QSize sizeHint() const override { return {kSide, kSide}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PendingMeetingStatusPresentation status_;
};

} // namespace corvel
