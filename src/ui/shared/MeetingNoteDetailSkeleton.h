#pragma once

#include <QWidget>

namespace corvel {

class DesktopReduceMotion;
class SkeletonPulse;
class UserDefaults;

// A note's page while its detail loads, in the reading column: a title bar, three lines, a section
// bar and three bullet lines, leading-aligned over the full width; pulsing. Read as one element named
// by the localised "meeting_notes_loading". Main thread.
class MeetingNoteDetailSkeleton : public QWidget {
    Q_OBJECT

public:
    // `defaults` and `motion` (which may be null) outlive the skeleton.
    MeetingNoteDetailSkeleton(const UserDefaults& defaults, const DesktopReduceMotion* motion,
                              QWidget* parent = nullptr);

    SkeletonPulse* pulse() const { return pulse_; }

private:
    void retranslate();

    const UserDefaults& defaults_;
    SkeletonPulse* pulse_;
};

} // namespace corvel
