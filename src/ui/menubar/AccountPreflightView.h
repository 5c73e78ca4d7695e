#pragma once

#include "ui/menubar/RecordButtonRules.h"

#include <QWidget>

class QLabel;

namespace corvel {

class AuthBanner;
class CorvelButton;
class CorvelSymbolView;
class UserDefaults;

// The status block under the record button while no recording runs: why recording is blocked (signed
// out, plan confirmation too old, plan without live transcription, allowance used up, with the plans
// link where an upgrade helps) or how much transcription time is left. Shows nothing when there is
// nothing to say. Main thread.
class AccountPreflightView : public QWidget {
    Q_OBJECT

public:
    AccountPreflightView(const UserDefaults& defaults, QWidget* parent = nullptr);

    // `text` is the banner's or the line's finished text; `showsUpgradeLink` only for the quota block.
    void setContent(AccountPreflightKind kind, const QString& text, bool showsUpgradeLink);
    void retranslate();
    AccountPreflightKind kind() const { return kind_; }

    AuthBanner* banner() const { return banner_; }
    QWidget* remainingLine() const { return remainingLine_; }
    QLabel* remainingText() const { return remaining_; }
    CorvelButton* upgradeButton() const { return upgrade_; }

Q_SIGNALS:
    void upgradeRequested();

private:
    const UserDefaults& defaults_;
    AccountPreflightKind kind_ = AccountPreflightKind::nothing;
    AuthBanner* banner_;
    QWidget* remainingLine_;
    CorvelSymbolView* clock_;
    QLabel* remaining_;
    CorvelButton* upgrade_;
};

} // namespace corvel
