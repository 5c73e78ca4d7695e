#pragma once

#include "ui/design/CorvelStatusPill.h"
#include "ui/shared/PendingMeetingStatusPresentation.h"

namespace corvel {

// A pending meeting's state in the status capsule's badge look: the symbol and the title, or (without
// the title) the symbol alone in a 24 x 24 circle. The title is its tooltip and its spoken name in both
// forms. It reacts to no pointer or key; the row or button holding it does. Main thread.
class PendingMeetingStateBadge : public CorvelStatusPill {
    Q_OBJECT

public:
    static constexpr int kSymbolOnlySide = kSymbolBadgeSide;
    static constexpr int kHorizontalPadding = kBadgeHorizontalPadding;
    static constexpr int kVerticalPadding = kBadgeVerticalPadding;

    PendingMeetingStateBadge(const PendingMeetingStatusPresentation& status, bool showsTitle,
                             QWidget* parent = nullptr);

    const PendingMeetingStatusPresentation& status() const { return status_; }
    bool showsTitle() const { return look() == Look::badge; }
    void setStatus(const PendingMeetingStatusPresentation& status);

private:
    PendingMeetingStatusPresentation status_;
};

} // namespace corvel
