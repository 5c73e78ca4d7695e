#pragma once

#include "assistant/AssistantMessageAllowance.h"
#include "detection/pending/PendingMeeting.h"
#include "transcription/SummaryProviderConfig.h"
#include "ui/assistant/AssistantPanelServices.h"

#include <QWidget>

#include <optional>

namespace corvel {

class AssistantSidecarContentView;
class NuvraSkillStore;
class PendingAssistantActions;

// The assistant panel beside a meeting still being recorded or processed: shows the meeting as the
// window last handed it and sends every action to `actions` with the meeting's identifier. The
// store and the actions are not owned and outlive the panel. No close button, no evidence links.
class PendingAssistantSidecarView : public QWidget {
    Q_OBJECT

public:
    PendingAssistantSidecarView(const PendingMeeting& meeting, bool isEnabled,
                                std::optional<AssistantMessageAllowance> messageAllowance,
                                std::optional<SummaryProviderConfig> providerConfig,
                                NuvraSkillStore& skillStore, PendingAssistantActions& actions,
                                const AssistantPanelServices& services, QWidget* parent = nullptr);

    // The window hands the meeting again whenever the pending-meetings model changes it.
    void setMeeting(const PendingMeeting& meeting);
    void setEnabledForAccount(bool isEnabled);
    void setMessageAllowance(const std::optional<AssistantMessageAllowance>& messageAllowance);
    const PendingMeeting& meeting() const { return meeting_; }
    AssistantSidecarContentView& content() const { return *content_; }

private:
    void pushInputs();

    PendingMeeting meeting_;
    bool isEnabled_;
    std::optional<AssistantMessageAllowance> messageAllowance_;
    NuvraSkillStore& skillStore_;
    PendingAssistantActions& actions_;
    AssistantPanelServices services_;
    AssistantSidecarContentView* content_ = nullptr;
};

} // namespace corvel
