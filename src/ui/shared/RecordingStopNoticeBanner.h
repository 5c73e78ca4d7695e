#pragma once

#include "recording/RecordingStopNotice.h"
#include "ui/design/CorvelBannerFrame.h"

class QLabel;

namespace corvel {

class CorvelButton;
class CorvelSymbolButton;
class CorvelSymbolView;
class UserDefaults;

// Tells the user why a recording stopped without being asked: a warning symbol, the notice's message
// (as much of it as there is, wrapping), a start-new-recording button after a session maximum, and a
// dismiss cross in the top trailing corner. What the buttons do, and when the banner comes and goes
// (fading, `insertion(false, ...)`), is the host's. Texts follow the app language. Main thread.
class RecordingStopNoticeBanner : public CorvelBannerFrame {
    Q_OBJECT

public:
    RecordingStopNoticeBanner(const RecordingStopNotice& notice, const UserDefaults& defaults,
                              QWidget* parent = nullptr);

    const RecordingStopNotice& notice() const { return notice_; }
    QLabel* message() const { return message_; }
    // Null unless the stop was the session maximum.
    CorvelButton* startNewRecordingButton() const { return startNew_; }
    CorvelSymbolButton* dismissButton() const { return dismiss_; }
    CorvelSymbolView* icon() const { return icon_; }

Q_SIGNALS:
    void startNewRecordingRequested();
    void dismissRequested();

private:
    void retranslate();

    RecordingStopNotice notice_;
    const UserDefaults& defaults_;
    CorvelSymbolView* icon_;
    QLabel* message_;
    CorvelButton* startNew_ = nullptr;
    CorvelSymbolButton* dismiss_;
};

} // namespace corvel
