#pragma once

#include "ui/shared/PendingMeetingStatusPresentation.h"

#include <QWidget>

namespace corvel {

// A pending meeting's state in a tinted capsule: the symbol and the title, or (without the title) the
// symbol alone in a 24 x 24 circle. Symbol and text in the tint, the capsule in the tint at 12 %. The
// title is its tooltip and its spoken name in both forms. It reacts to no pointer or key; the row or
// button holding it does. Main thread.
class PendingMeetingStateBadge : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSymbolOnlySide = 24;
    static constexpr int kHorizontalPadding = 10;
    static constexpr int kVerticalPadding = 6;
    static constexpr int kSpacing = 5;

    PendingMeetingStateBadge(const PendingMeetingStatusPresentation& status, bool showsTitle,
                             QWidget* parent = nullptr);

    const PendingMeetingStatusPresentation& status() const { return status_; }
    bool showsTitle() const { return showsTitle_; }
    void setStatus(const PendingMeetingStatusPresentation& status);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal symbolSide() const;

    PendingMeetingStatusPresentation status_;
    bool showsTitle_;
};

} // namespace corvel
