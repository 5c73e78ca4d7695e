/*
 * Builds a scrolling row with an add button and one chip per prompt, and keeps the chips' running,
 * dimmed and spinner states current. setContent rebuilds the row when its lists change, and the
 * new chips know nothing of the requests until setState is called again. setState matches requests
 * to prompts and then lets syncSpinner start or stop the one coroutine that turns every chip's
 * spinner. The fade over the trailing edge is refreshed after a rebuild and whenever the viewport
 * is resized.
 */
#include "ui/assistant/AssistantPromptShortcutsView.h"

#include "foundation/AsyncClock.h"
#include "foundation/TaskHandle.h"
#include "foundation/Text.h"
#include "ui/assistant/AssistantManagedPromptShortcut.h"
#include "ui/assistant/AssistantPanelServices.h"
#include "ui/assistant/AssistantSkillPill.h"
#include "ui/design/CorvelTheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace corvel {

namespace {

constexpr int kFadeWidth = 24;
// Spreads one turn over one second: 8 steps per turn would give 0.125 s a step.
constexpr double kSpinnerStepSeconds = 1.0 / AssistantSkillPill::kSpinnerStepsPerTurn;

// The strip's trailing fade from clear to the composer's surface; clicks pass through it.
class AssistantChipStripFade : public QWidget {
public:
    explicit AssistantChipStripFade(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("AssistantChipStripFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kFadeWidth, AssistantPromptShortcutsView::kHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor solid = CorvelTheme::color(CorvelTheme::Role::surface, palette());
        // Both ends share the surface colour and differ only in alpha. The colour is read at each
        // paint, so a palette change shows with the next one.
        QColor clear = solid;
        clear.setAlpha(0);
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(1, solid);
        painter.fillRect(rect(), gradient);
    }
};

// Serves two questions that differ only for a rate-limited request: it blocks its prompt (blocked
// true) but does not count as running (blocked false). Failed and cancelled requests count for
// neither, so the prompt can be run again.
bool countsFor(const PendingNuvraPhase& phase, bool blocked) {
    if (std::holds_alternative<PendingNuvraPhase::Retrying>(phase.value())) {
        return true;
    }
    if (std::holds_alternative<PendingNuvraPhase::RateLimited>(phase.value())) {
        return blocked;
    }
    if (std::holds_alternative<PendingNuvraPhase::Failed>(phase.value())) {
        return false;
    }
    // Simple is the one type left here; if the variant gained another, std::get would throw for it
    // until a branch above handled it.
    return std::get<PendingNuvraPhase::Simple>(phase.value()) != PendingNuvraPhase::Simple::cancelled;
}

bool hasMatchingRequest(const ReusablePrompt& prompt, const QList<PendingNuvraRequest>& requests,
                        bool blocked) {
    for (const PendingNuvraRequest& request : requests) {
        // Title and text must both match, so a skill whose text was edited no longer matches a
        // request sent with the old text.
        if (countsFor(request.phase, blocked) && request.promptTitle == prompt.title &&
            request.prompt == prompt.prompt) {
            return true;
        }
    }
    return false;
}

} // namespace

AssistantPromptShortcutsView::AssistantPromptShortcutsView(const AssistantPanelServices& services,
                                                           Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , services_(services)
    , callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("AssistantPromptShortcutsView"));
    setFixedHeight(kHeight);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    // The row keeps its own width instead of being squeezed into the viewport, which is what lets
    // it scroll.
    scroll_->setWidgetResizable(false);
    scroll_->viewport()->setAutoFillBackground(false);
    // The resize events that matter go to the viewport, so they are caught with a filter.
    scroll_->viewport()->installEventFilter(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    // A child of this view rather than of the row, so it stays at the edge while the chips scroll
    // beneath it.
    fade_ = new AssistantChipStripFade(this);
    fade_->hide();
    // Gives the strip its add button before any content arrives.
    rebuild();
}

AssistantPromptShortcutsView::~AssistantPromptShortcutsView() {
    // Ends the spinner loop, which may be asleep at this moment.
    spinner_.cancel();
}

std::optional<StoredNuvraSkill>
AssistantPromptShortcutsView::customSkill(const ReusablePrompt& prompt,
                                          const QList<StoredNuvraSkill>& customSkills) {
    for (const StoredNuvraSkill& skill : customSkills) {
        // A skill's prompt is recognised by its id alone: the fixed prefix followed by the skill's
        // UUID text. Any other prompt gets a plain chip without a menu.
        if (QStringLiteral("nuvra-skill-") + text::uuidText(skill.id) == prompt.id) {
            return skill;
        }
    }
    return std::nullopt;
}

bool AssistantPromptShortcutsView::isPromptOutstanding(const ReusablePrompt& prompt,
                                                       const QList<PendingNuvraRequest>& requests) {
    return hasMatchingRequest(prompt, requests, false);
}

bool AssistantPromptShortcutsView::isPromptBlocked(const ReusablePrompt& prompt,
                                                   const QList<PendingNuvraRequest>& requests) {
    return hasMatchingRequest(prompt, requests, true);
}

AssistantSkillPill* AssistantPromptShortcutsView::chip(const QString& promptID) const {
    // A prompt has its chip in one of the two maps, and skill chips are looked up first. An
    // unknown id gives null, so callers check the result.
    if (AssistantManagedPromptShortcut* managed = skillChips_.value(promptID); managed != nullptr) {
        return managed->pill();
    }
    return chips_.value(promptID);
}

AssistantManagedPromptShortcut* AssistantPromptShortcutsView::skillChip(const QString& promptID) const {
    return skillChips_.value(promptID);
}

void AssistantPromptShortcutsView::setContent(const QList<ReusablePrompt>& prompts,
                                              const QList<StoredNuvraSkill>& customSkills) {
    // Equal lists keep the existing chips, and with them hover, focus and an open menu.
    // hasContent_ makes the first call go through even when both lists are empty.
    if (hasContent_ && prompts == prompts_ && customSkills == skills_) {
        return;
    }
    hasContent_ = true;
    prompts_ = prompts;
    skills_ = customSkills;
    rebuild();
}

void AssistantPromptShortcutsView::rebuild() {
    // Deleting the row deletes the chips in it, so both maps are emptied at once to leave no
    // dangling pointers.
    delete row_;
    chips_.clear();
    skillChips_.clear();
    row_ = new QWidget;
    row_->setAutoFillBackground(false);
    auto* layout = new QHBoxLayout(row_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    add_ = new AssistantSkillPill(QStringLiteral("plus"), QString(), std::nullopt, false, row_);
    add_->setObjectName(QStringLiteral("AssistantAddSkillButton"));
    add_->setToolTip(services_.text("nuvra_add_skill_tooltip"));
    add_->setAccessibleName(services_.text("nuvra_add_skill_tooltip"));
    connect(add_, &QAbstractButton::clicked, this, [this] {
        if (callbacks_.addSkill) {
            callbacks_.addSkill();
        }
    });
    layout->addWidget(add_);
    for (const ReusablePrompt& prompt : prompts_) {
        // Captures the prompt by value, as the chip is clicked long after this loop has ended.
        const auto run = [this, prompt] {
            if (callbacks_.runPrompt) {
                callbacks_.runPrompt(prompt);
            }
        };
        if (const std::optional<StoredNuvraSkill> skill = customSkill(prompt, skills_)) {
            auto* managed = new AssistantManagedPromptShortcut(
                prompt, *skill, run,
                [this, skill = *skill] {
                    if (callbacks_.deleteSkill) {
                        callbacks_.deleteSkill(skill);
                    }
                },
                services_, row_);
            // Goes into skillChips_ only; chip, setState and focusOrder rely on an id being in
            // just one map.
            skillChips_.insert(prompt.id, managed);
            layout->addWidget(managed);
            continue;
        }
        auto* pill =
            new AssistantSkillPill(prompt.systemImage, prompt.shortTitle, prompt.skillColor, false, row_);
        pill->setToolTip(prompt.title + QLatin1Char('\n') + prompt.subtitle);
        // Heard by the title it shows; the full title stays in the tooltip.
        pill->setAccessibleName(prompt.shortTitle);
        pill->setAccessibleDescription(prompt.subtitle);
        connect(pill, &QAbstractButton::clicked, this, run);
        chips_.insert(prompt.id, pill);
        layout->addWidget(pill);
    }
    // The scroll area will not resize the row, so the row takes the size its layout asks for here.
    row_->adjustSize();
    scroll_->setWidget(row_);
    // The scroll area fills what it is given; the composer's surface shows through instead.
    row_->setAutoFillBackground(false);
    refreshFade();
}

void AssistantPromptShortcutsView::setState(bool isDisabled,
                                            const QList<PendingNuvraRequest>& activeRequests) {
    for (const ReusablePrompt& prompt : prompts_) {
        // Whatever counts as outstanding also counts as blocked, so a streaming prompt spins and
        // is dimmed. A rate-limited one is dimmed without a spinner, and a failed one is dimmed
        // only if isDisabled is set.
        const bool outstanding = isPromptOutstanding(prompt, activeRequests);
        const bool dimmed = isDisabled || isPromptBlocked(prompt, activeRequests);
        if (AssistantManagedPromptShortcut* managed = skillChips_.value(prompt.id); managed != nullptr) {
            managed->setState(outstanding, dimmed);
        } else if (AssistantSkillPill* pill = chips_.value(prompt.id); pill != nullptr) {
            pill->setShowsSpinner(outstanding);
            pill->setDimmed(dimmed);
            pill->setEnabled(!dimmed && !outstanding);
        }
    }
    // Must follow the loop, because it reads the spinner flags set there.
    syncSpinner();
}

void AssistantPromptShortcutsView::syncSpinner() {
    bool anySpinner = false;
    for (const ReusablePrompt& prompt : prompts_) {
        if (const AssistantSkillPill* pill = chip(prompt.id); pill != nullptr && pill->showsSpinner()) {
            anySpinner = true;
        }
    }
    // Sets the angle at once, so a new spinner need not wait for the first step. With reduced
    // motion no loop runs and this is the only update.
    turnSpinners();
    const bool spins = anySpinner && !services_.reducesMotion();
    // The running loop already turns every chip, so a second one must not be started beside it.
    if (spins == spinning_) {
        return;
    }
    spinning_ = spins;
    if (!spins) {
        spinner_.cancel();
        return;
    }
    // A cancelled source stays cancelled, so each new loop gets its own.
    spinner_ = CancellationSource();
    // The loop can wake after the view is gone, so it holds a weak pointer. The clock is copied
    // out so that sleeping needs nothing from the view.
    const QPointer<AssistantPromptShortcutsView> guard(this);
    const AsyncClock* clock = services_.clock;
    TaskHandle<>::start(
        [guard, clock](CancellationToken token) -> QCoro::Task<void> {
            while (!token.isCancelled()) {
                co_await clock->sleep(kSpinnerStepSeconds, token);
                // Looked up after the sleep, since the view may have been destroyed or the loop
                // cancelled in the meantime.
                AssistantPromptShortcutsView* const self = guard.data();
                if (self == nullptr || token.isCancelled()) {
                    co_return;
                }
                self->turnSpinners();
            }
        },
        spinner_.token());
}

void AssistantPromptShortcutsView::turnSpinners() {
    // The angle comes from the clock's time rather than a step count, so a late wake-up skips
    // ahead instead of slowing the turn, and all chips stay in step.
    const int angle = AssistantSkillPill::spinnerAngle(services_.clock->now(), services_.reducesMotion());
    for (const ReusablePrompt& prompt : prompts_) {
        if (AssistantSkillPill* pill = chip(prompt.id); pill != nullptr) {
            pill->setSpinnerAngle(angle);
        }
    }
}

QList<QWidget*> AssistantPromptShortcutsView::focusOrder() const {
    // Follows the order in which rebuild lays the chips out, with each skill's menu button right
    // after its pill.
    QList<QWidget*> order{add_};
    for (const ReusablePrompt& prompt : prompts_) {
        if (AssistantManagedPromptShortcut* managed = skillChips_.value(prompt.id); managed != nullptr) {
            order.append(managed->pill());
            order.append(managed->managementButton());
        } else if (AssistantSkillPill* pill = chips_.value(prompt.id); pill != nullptr) {
            order.append(pill);
        }
    }
    return order;
}

bool AssistantPromptShortcutsView::isFadeShown() const {
    // isHidden reports the fade's own setting, while isVisible would also be false whenever the
    // whole strip is off screen.
    return !fade_->isHidden();
}

void AssistantPromptShortcutsView::refreshFade() {
    // The viewport can be resized before the first row exists; no row counts as width 0.
    const int contentWidth = row_ != nullptr ? row_->sizeHint().width() : 0;
    const int viewportWidth = scroll_->viewport()->width();
    fade_->setVisible(showsFade(contentWidth, viewportWidth));
    // In a strip 300 px wide the fade starts at x = 300 - 24 = 276. Raising it keeps it above the
    // scroll area.
    fade_->move(width() - kFadeWidth, 0);
    fade_->raise();
}

bool AssistantPromptShortcutsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        // Content changes reach refreshFade through rebuild, so only the viewport's size needs
        // watching here.
        refreshFade();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvel
