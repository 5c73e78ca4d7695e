#pragma once

#include <QWidget>

namespace corvel {

class DesktopReduceMotion;
class SkeletonPulse;
class UserDefaults;

// The note list while it loads: a header bar and `rowCount` rows of an icon square with a title and a
// subtitle bar, whose widths cycle through four pairs so the rows do not look alike; pulsing. Read as
// one element named by the localised "meeting_notes_loading". Main thread.
class MeetingNotesSkeleton : public QWidget {
    Q_OBJECT

public:
    struct RowWidths {
        int title;
        int subtitle;
        friend bool operator==(const RowWidths&, const RowWidths&) = default;
    };

    // `defaults` and `motion` (which may be null) outlive the skeleton. A negative count shows no row.
    MeetingNotesSkeleton(int rowCount, const UserDefaults& defaults, const DesktopReduceMotion* motion,
                         QWidget* parent = nullptr);

    static RowWidths rowWidths(int rowIndex);

    int rowCount() const { return rowCount_; }
    SkeletonPulse* pulse() const { return pulse_; }

private:
    void retranslate();

    const UserDefaults& defaults_;
    int rowCount_;
    SkeletonPulse* pulse_;
};

} // namespace corvel
