#pragma once

#include "assistant/StoredNuvraSkill.h"
#include "detection/pending/PendingNuvraRequest.h"
#include "notes/ReusablePrompt.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace corvel {

class AssistantManagedPromptShortcut;
class AssistantSkillPill;
struct AssistantPanelServices;

// The row of chips with the composer: the add-skill chip, then one chip per prompt in the given
// order (the phase's quick actions, then the user's skills, whose chips carry a removal menu). A
// chip spins while a request for its prompt is on its way and is dimmed while the strip is disabled
// or a request for it waits out a rate limit; the add chip and the menus always work. Wider than its
// area, the row scrolls and fades out at its end. Main thread.
class AssistantPromptShortcutsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 26;

    struct Callbacks {
        std::function<void(const ReusablePrompt&)> runPrompt;
        std::function<void()> addSkill;
        std::function<void(const StoredNuvraSkill&)> deleteSkill;
    };

    AssistantPromptShortcutsView(const AssistantPanelServices& services, Callbacks callbacks,
                                 QWidget* parent = nullptr);

    // Rebuilds the chips only when the prompts or skills differ from those shown.
    void setContent(const QList<ReusablePrompt>& prompts, const QList<StoredNuvraSkill>& customSkills);
    // Spinner, dimming and enabling of every chip.
    void setState(bool isDisabled, const QList<PendingNuvraRequest>& activeRequests);

    // The skill whose prompt id is "nuvra-skill-" and its upper-case UUID.
    static std::optional<StoredNuvraSkill> customSkill(const ReusablePrompt& prompt,
                                                       const QList<StoredNuvraSkill>& customSkills);
    // A request for this prompt (same full title and text) is on its way.
    static bool isPromptOutstanding(const ReusablePrompt& prompt, const QList<PendingNuvraRequest>& requests);
    // ... or waits out a rate limit.
    static bool isPromptBlocked(const ReusablePrompt& prompt, const QList<PendingNuvraRequest>& requests);
    // The end fades when the row is over 1 px wider than its area.
    static bool showsFade(qreal contentWidth, qreal viewportWidth) {
        return contentWidth > viewportWidth + 1;
    }

    AssistantSkillPill* addSkillButton() const { return add_; }
    AssistantSkillPill* chip(const QString& promptID) const;
    AssistantManagedPromptShortcut* skillChip(const QString& promptID) const;
    bool isFadeShown() const;
    // The strip's controls in keyboard order: the add chip, then each chip with its skill menu.
    QList<QWidget*> focusOrder() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void refreshFade();

    const AssistantPanelServices& services_;
    Callbacks callbacks_;
    QList<ReusablePrompt> prompts_;
    QList<StoredNuvraSkill> skills_;
    bool hasContent_ = false;
    QScrollArea* scroll_ = nullptr;
    QWidget* row_ = nullptr;
    QWidget* fade_ = nullptr;
    AssistantSkillPill* add_ = nullptr;
    QHash<QString, AssistantSkillPill*> chips_;
    QHash<QString, AssistantManagedPromptShortcut*> skillChips_;
};

} // namespace corvel
