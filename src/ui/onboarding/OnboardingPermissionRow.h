#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVariantAnimation;

namespace corvel {

class DesktopReduceMotion;
class CorvelButton;
class CorvelSymbolView;

// One permission of the welcome flow's last step on a raised card: its symbol on a muted tile (green
// once granted), the title over the description, and at the end either the button that asks again,
// or the refusal in the error colour when asking again can change nothing, or, once granted, a check
// mark that grows in with a short overshoot. The row reads as one phrase, "title: description.
// state"; the button keeps its own name and hint. Main thread.
class OnboardingPermissionRow : public QWidget {
    Q_OBJECT

public:
    struct Texts {
        QString title;
        QString description;
        QString actionTitle;
        QString actionHint;
        QString granted;
        QString notGranted;
        // Shown, and read as the state, in place of the button; empty while asking can still help.
        QString refusal;
    };

    static constexpr int kIconTile = 34;
    static constexpr qreal kIconSize = 16;
    static constexpr qreal kCheckSize = 20;
    static constexpr int kGrantMs = 350;
    static constexpr int kReducedGrantMs = 150;

    OnboardingPermissionRow(const QString& icon, const Texts& texts, bool isGranted,
                            std::function<void()> action, QWidget* parent = nullptr);

    void setTexts(const Texts& texts);
    void setGranted(bool granted);
    // Whether the desktop asks for less motion, read at each grant: then the check mark only fades
    // in. Not owned; may be null (full motion).
    void setMotion(const DesktopReduceMotion* motion);
    bool isGranted() const { return granted_; }
    CorvelButton* actionButton() const { return button_; }
    QLabel* refusalLabel() const { return refusal_; }
    QWidget* checkMark() const { return check_; }
    // The check mark's entrance: its eased growth (0.6 to 1, overshooting), or under reduced motion
    // its opacity (0 to 1, a short ease-out).
    QVariantAnimation* grantAnimation() const { return grow_; }
    // How the check mark is drawn at this moment.
    qreal checkScale() const;
    qreal checkOpacity() const;
    // "title: description. state"
    static QString accessibleSummary(const Texts& texts, bool granted);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyState();

    QString icon_;
    Texts texts_;
    bool granted_;
    CorvelSymbolView* iconView_ = nullptr;
    CorvelSymbolView* grantedIconView_ = nullptr;
    QWidget* iconTile_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    CorvelButton* button_ = nullptr;
    QLabel* refusal_ = nullptr;
    QWidget* check_ = nullptr;
    QVariantAnimation* grow_ = nullptr;
    const DesktopReduceMotion* motion_ = nullptr;
    bool fadesIn_ = false;
};

} // namespace corvel
