/*
 * Feeds a pending meeting's title, symbol and tint to a status pill, whose look is chosen once, at
 * construction.
 */
#include "ui/shared/PendingMeetingStateBadge.h"

#include "ui/design/CorvelAccessibility.h"

namespace corvel {

PendingMeetingStateBadge::PendingMeetingStateBadge(const PendingMeetingStatusPresentation& status,
                                                   bool showsTitle, QWidget* parent)
    : CorvelStatusPill(showsTitle ? Look::badge : Look::symbolBadge, status.title, status.symbol, status.tint,
                       parent) {
    CorvelAccessibility::makeSingleElement(this, QAccessible::StaticText);
    // The base already has the content; this call adds the stored status, the tooltip and the
    // accessible name.
    setStatus(status);
}

void PendingMeetingStateBadge::setStatus(const PendingMeetingStatusPresentation& status) {
    status_ = status;
    setToolTip(status.title);
    setAccessibleName(status.title);
    setContent(status.title, status.symbol, status.tint);
}

} // namespace corvel
