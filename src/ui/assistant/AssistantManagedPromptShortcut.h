#pragma once

#include "assistant/StoredNuvraSkill.h"
#include "notes/ReusablePrompt.h"

#include <QWidget>

#include <functional>

class QMenu;
class QToolButton;

namespace corvel {

class AssistantSkillPill;
struct AssistantPanelServices;

// The chip of one of the user's skills: the run chip with an ellipsis button over its end that shows
// under the pointer or while it holds keyboard focus. The ellipsis and a secondary click open the one
// management item, removal; both work while the chip is dimmed or running. Main thread.
class AssistantManagedPromptShortcut : public QWidget {
    Q_OBJECT

public:
    AssistantManagedPromptShortcut(const ReusablePrompt& prompt, const StoredNuvraSkill& skill,
                                   std::function<void()> onRun, std::function<void()> onDelete,
                                   const AssistantPanelServices& services, QWidget* parent = nullptr);

    AssistantSkillPill* pill() const { return pill_; }
    QToolButton* managementButton() const { return management_; }
    QMenu* managementMenu() const { return menu_; }
    bool isManagementShown() const;
    // Running shows the spinner and refuses clicks; dimmed mutes and refuses them.
    void setState(bool isOutstanding, bool isDimmed);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshManagement();

    AssistantSkillPill* pill_ = nullptr;
    QToolButton* management_ = nullptr;
    QMenu* menu_ = nullptr;
    bool hovering_ = false;
};

} // namespace corvel
