#pragma once

#include "assistant/AssistantMessageAllowance.h"
#include "transcription/SummaryProviderConfig.h"
#include "ui/assistant/AssistantPanelServices.h"
#include "ui/design/MarkdownLinkRouting.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace corvel {

class AssistantSidecarContentView;
class MeetingNotesViewModel;
class NuvraSkillStore;

// The assistant panel beside a saved note: reads the notes model's selected note and sends its
// actions back there. Neither the model nor the store is owned; both outlive the panel.
class AssistantSidecarView : public QWidget {
    Q_OBJECT

public:
    AssistantSidecarView(MeetingNotesViewModel& model, bool isEnabled,
                         std::optional<AssistantMessageAllowance> messageAllowance,
                         std::optional<SummaryProviderConfig> providerConfig, NuvraSkillStore& skillStore,
                         std::function<void()> onCollapse,
                         MarkdownLinkRouting::InternalURLHandler onOpenEvidenceLink,
                         const AssistantPanelServices& services, QWidget* parent = nullptr);

    void setEnabledForAccount(bool isEnabled);
    void setMessageAllowance(const std::optional<AssistantMessageAllowance>& messageAllowance);
    void setProviderConfig(const std::optional<SummaryProviderConfig>& providerConfig);
    AssistantSidecarContentView& content() const { return *content_; }

private:
    void pushInputs();

    MeetingNotesViewModel& model_;
    NuvraSkillStore& skillStore_;
    AssistantPanelServices services_;
    bool isEnabled_;
    std::optional<AssistantMessageAllowance> messageAllowance_;
    std::optional<SummaryProviderConfig> providerConfig_;
    AssistantSidecarContentView* content_ = nullptr;
};

} // namespace corvel
