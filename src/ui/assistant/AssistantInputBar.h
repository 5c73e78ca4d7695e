#pragma once

#include "assistant/AssistantMessageAllowance.h"
#include "assistant/NuvraConversationUsage.h"

#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QTextEdit;

namespace corvel {

struct AssistantPanelServices;

// The composer at the foot of the assistant panel: a plain-text field that grows with its text from
// 44 to 132 px (taller text scrolls inside), the accessory row (the chips) with the round send
// button, the remaining-messages line and a warning when the conversation the next question carries
// was shortened. Return and keypad Enter send unless Shift is held or an input method is composing;
// sending trims the draft, clears it, then hands the text over. Its texts follow the app language.
// Main thread.
class AssistantInputBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumComposerHeight = 44;
    static constexpr int kMaximumComposerHeight = 132;

    struct Callbacks {
        std::function<void(const QString&)> submit;
        std::function<void(const QString&)> draftChanged;
    };

    // `accessory` is reparented into the action row.
    AssistantInputBar(const AssistantPanelServices& services, QWidget* accessory, Callbacks callbacks,
                      QWidget* parent = nullptr);

    // Replaces the text only when it differs; reports no draft change.
    void setDraft(const QString& draft);
    void setCanSubmit(bool canSubmit);
    // Read-only field; the send button still follows canSubmit.
    void setInputDisabled(bool disabled);
    void setConversationUsage(const NuvraConversationUsage& usage);
    void setMessageAllowance(const std::optional<AssistantMessageAllowance>& allowance);

    // Sends the trimmed draft when allowed and not blank; else leaves everything as it is.
    void submit();

    // The last text height the field published, and the field's height from it.
    qreal composerHeight() const { return composerHeight_; }
    static int resolvedHeight(qreal composerHeight);

    static QString allowanceText(const AssistantMessageAllowance& allowance,
                                 const AssistantPanelServices& services);
    static bool isHistoryTrimmed(const NuvraConversationUsage& usage);

    QTextEdit* composer() const { return composer_; }
    QAbstractButton* sendButton() const { return send_; }
    QLabel* allowanceLine() const { return allowance_; }
    QWidget* trimmedLine() const { return trimmedRow_; }

Q_SIGNALS:
    // A new text height was published (a turn after the edit that measured it).
    void composerHeightChanged(qreal height);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void showUsage();
    void showAllowance();
    // Skips text shaping while the draft reads right without it.
    void followShaping(const QString& draft);
    void publishHeight();
    void applyInputState(bool disabled);
    void applyColors();

    const AssistantPanelServices& services_;
    Callbacks callbacks_;
    QTextEdit* composer_ = nullptr;
    QAbstractButton* send_ = nullptr;
    QWidget* allowanceRow_ = nullptr;
    QLabel* allowance_ = nullptr;
    QWidget* trimmedRow_ = nullptr;
    QLabel* trimmed_ = nullptr;
    std::optional<AssistantMessageAllowance> messageAllowance_;
    NuvraConversationUsage usage_;
    qreal composerHeight_ = 18;
    bool canSubmit_ = false;
    bool composing_ = false;
    bool settingDraft_ = false;
    // Set once the owner has handed its state; until then every setter applies.
    bool hasState_ = false;
};

} // namespace corvel
