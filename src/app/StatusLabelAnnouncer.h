#pragma once

#include "recording/Announcer.h"

#include <QLabel>
#include <QPointer>

namespace corvel {

// Speaks to the screen reader through the open main window's status label: the label takes the
// text and tells the accessibility tree its name changed. With no window open nothing is spoken.
// Main thread only.
class StatusLabelAnnouncer final : public Announcer {
public:
    // The label of the window now open; none clears it. Not owned: the window owns its label.
    void setLabel(QLabel* label) { label_ = label; }
    QLabel* label() const { return label_.data(); }

    void announce(const QString& text) override;

private:
    QPointer<QLabel> label_;
};

} // namespace corvel
