#pragma once

#include "detection/MeetingEndedReminder.h"
#include "ui/design/CorvelBannerFrame.h"

class QLabel;

namespace corvel {

class CorvelButton;
class CorvelSymbolView;
class UserDefaults;

// Asks whether the meeting being recorded has ended: the reminder's title after a warning symbol, its
// wrapping message with the automatic stop time, and stop or keep recording. The host decides what
// each does. Texts follow the app language. Main thread.
class MeetingEndedMenuBanner : public CorvelBannerFrame {
    Q_OBJECT

public:
    MeetingEndedMenuBanner(const UserDefaults& defaults, QWidget* parent = nullptr);

    void setReminder(const MeetingEndedReminder& reminder);
    void retranslate();

    QLabel* title() const { return title_; }
    QLabel* message() const { return message_; }
    CorvelButton* stopButton() const { return stop_; }
    CorvelButton* keepButton() const { return keep_; }

Q_SIGNALS:
    void stopRequested();
    void keepRequested();

private:
    const UserDefaults& defaults_;
    std::optional<MeetingEndedReminder> reminder_;
    CorvelSymbolView* icon_;
    QLabel* title_;
    QLabel* message_;
    CorvelButton* stop_;
    CorvelButton* keep_;
};

} // namespace corvel
