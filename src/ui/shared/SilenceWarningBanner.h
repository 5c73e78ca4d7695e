#pragma once

#include "ui/design/CorvelBannerFrame.h"

class QLabel;

namespace corvel {

class CorvelButton;
class CorvelSymbolView;
class UserDefaults;

// Warns that the running recording has heard no one speak: a title with a muted-microphone symbol, a
// wrapping explanation and a dismiss button, on a faint warning-coloured box. The host shows it while
// the recording says no speech is heard and decides what dismissing does. Texts follow the app
// language. Main thread.
class SilenceWarningBanner : public CorvelBannerFrame {
    Q_OBJECT

public:
    explicit SilenceWarningBanner(const UserDefaults& defaults, QWidget* parent = nullptr);

    QLabel* title() const { return title_; }
    QLabel* message() const { return message_; }
    CorvelButton* dismissButton() const { return dismiss_; }
    CorvelSymbolView* icon() const { return icon_; }

Q_SIGNALS:
    void dismissRequested();

private:
    void retranslate();

    const UserDefaults& defaults_;
    CorvelSymbolView* icon_;
    QLabel* title_;
    QLabel* message_;
    CorvelButton* dismiss_;
};

} // namespace corvel
