#pragma once

#include "api/APIEntitlement.h"
#include "ui/design/CorvelTheme.h"
#include "ui/shared/EntitlementSummaryPresenter.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;

namespace corvel {

class AsyncClock;
class CorvelLinkButton;
class ExternalURLOpener;
class UsageBar;
class UserDefaults;

// What the signed-in user's plan allows and how much of it is used: the plan with an optional upgrade
// link, a large meter for the recording allowance that binds now, a small one for the other window
// while both a daily and a monthly limit apply, and the assistant's message allowance. Its texts are
// worked out by EntitlementSummaryPresenter at each refresh (a new entitlement, a language change,
// coming on screen) from the clock's time then; no timer redraws it in between. Owns no model. Main
// thread.
class EntitlementSummaryView : public QWidget {
    Q_OBJECT

public:
    using Tone = EntitlementSummaryPresenter::Tone;

    // `opener` may be null when no upgrade link is ever shown.
    EntitlementSummaryView(const APIEntitlement& entitlement, std::optional<QUrl> upgradeURL,
                           const UserDefaults& defaults, const AsyncClock& clock, ExternalURLOpener* opener,
                           QWidget* parent = nullptr);

    void setEntitlement(const APIEntitlement& entitlement, std::optional<QUrl> upgradeURL);
    const APIEntitlement& entitlement() const { return entitlement_; }
    const EntitlementSummaryPresenter::Presentation& presentation() const { return presentation_; }

    // Works the texts out again at the clock's time now.
    void refresh();

    // The colour role of a tone: transcription meters are accent when normal, the assistant line
    // muted; warning and critical are the same everywhere.
    static CorvelTheme::Role transcriptionColor(Tone tone);
    static CorvelTheme::Role assistantColor(Tone tone);

    CorvelLinkButton* upgradeLink() const { return upgradeLink_; }
    QWidget* hero() const { return hero_; }
    QWidget* compactMeter() const { return compact_; }
    QWidget* assistantMeter() const { return assistant_; }
    UsageBar* heroBar() const { return heroBar_; }
    UsageBar* compactBar() const { return compactBar_; }
    QLabel* heroFigure() const { return heroFigure_; }
    QLabel* assistantValue() const { return assistantValue_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void openUpgradePage();

    APIEntitlement entitlement_;
    std::optional<QUrl> upgradeURL_;
    const UserDefaults& defaults_;
    const AsyncClock& clock_;
    ExternalURLOpener* opener_;
    EntitlementSummaryPresenter::Presentation presentation_;

    QLabel* planLabel_ = nullptr;
    QLabel* planBadge_ = nullptr;
    CorvelLinkButton* upgradeLink_ = nullptr;
    QWidget* hero_ = nullptr;
    QLabel* heroLimitReached_ = nullptr;
    QLabel* heroFigure_ = nullptr;
    QLabel* heroCaption_ = nullptr;
    UsageBar* heroBar_ = nullptr;
    QLabel* heroUsed_ = nullptr;
    QLabel* heroReset_ = nullptr;
    QWidget* compact_ = nullptr;
    QLabel* compactTitle_ = nullptr;
    QLabel* compactValue_ = nullptr;
    UsageBar* compactBar_ = nullptr;
    QLabel* compactReset_ = nullptr;
    QWidget* assistant_ = nullptr;
    QLabel* assistantTitle_ = nullptr;
    QLabel* assistantValue_ = nullptr;
};

} // namespace corvel
