#pragma once

#include <QIcon>
#include <QWidget>

class QLabel;

namespace corvel {

class UserDefaults;

// The small product badge at the end of the meeting prompt's header: the app's icon at 16 pixels (the
// waveform symbol when there is none) beside "Corvel", on the muted fill with a hairline border.
// Decorative: out of the accessibility tree. Main thread.
class MeetingPromptBrandMark : public QWidget {
    Q_OBJECT

public:
    static constexpr int kIconSize = 16;

    // `icon` may be null: the symbol stands in.
    MeetingPromptBrandMark(QIcon icon, const UserDefaults& defaults, QWidget* parent = nullptr);

    // The application's icon for `applicationID` as the desktop installs it, else the application's
    // window icon; null when neither exists.
    static QIcon resolvedIcon(const QString& applicationID);

    bool showsSymbol() const { return icon_.isNull(); }
    QLabel* name() const { return name_; }
    void retranslate();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon icon_;
    const UserDefaults& defaults_;
    QLabel* name_;
};

} // namespace corvel
