#pragma once

#include "detection/pending/PendingNuvraRequest.h"
#include "notes/ReusablePrompt.h"
#include "ui/assistant/AssistantHistoryEntry.h"
#include "ui/assistant/AssistantPanelServices.h"
#include "ui/assistant/AssistantPanelState.h"
#include "ui/design/MarkdownLinkRouting.h"

#include "prompts/NuvraSkillStoreError.h"
#include "ui/assistant/NuvraSkillGallerySheet.h"

#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class QLabel;
class QScrollArea;
class QTimer;
class QTextEdit;
class QVariantAnimation;
class QVBoxLayout;

namespace corvel {

class AssistantHistoryColumnLayout;
class AssistantInlineNotice;
class AssistantInputBar;
class AssistantPromptShortcutsView;
class AssistantSidecarHeader;
class CorvelButton;
class NuvraSkillStore;

// The body of the assistant panel, the same beside a saved note and a meeting in progress: header,
// the history with its jump button, the skill error line and the composer with its chips; it opens
// the skill gallery and asks before a skill is removed. It holds only the state of
// AssistantPanelState; every other action leaves through the callbacks. Main thread.
class AssistantSidecarContentView : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(const ReusablePrompt&)> runPrompt;
        std::function<void(const QString&)> submitQuestion;
        std::function<void(const QUuid&)> cancel;
        std::function<void(const PendingNuvraRequest&)> retry;
        std::function<void(const QString&)> draftChanged;
        // Absent: no close button.
        std::function<void()> collapse;
        // Absent: answers' internal links do nothing.
        MarkdownLinkRouting::InternalURLHandler openEvidenceLink;
    };

    // The services' pointees and the store outlive the view.
    AssistantSidecarContentView(const AssistantPanelServices& services, NuvraSkillStore& skillStore,
                                Actions actions, QWidget* parent = nullptr);

    // Takes the owner's data; the same inputs again change nothing.
    void setInputs(const AssistantPanelInputs& inputs);
    const AssistantPanelState& state() const { return state_; }
    const AssistantPanelServices& services() const { return services_; }

    // The history's distance from its end, under which it counts as pinned there.
    static constexpr int kPinnedTolerance = 56;
    static constexpr int kRevealMs = 180;
    // A long history is made over several turns of the event loop, the rows nearest the visible part
    // first, so no turn keeps the window from answering. A history of up to kShortHistoryRows rows is
    // made whole at once; a longer one starts with its newest row (the turn that opens the panel also
    // makes, shows and paints everything else), then rows for about kRowBuildingMsPerTurn a turn (at
    // least one), which leaves room in the turn for its layout and paint.
    static constexpr int kShortHistoryRows = 3;
    static constexpr int kFirstRowsOfALongHistory = 1;
    static constexpr qint64 kRowBuildingMsPerTurn = 4;
    static constexpr qsizetype kNearestRows = 32;

    QTextEdit* composer() const;
    AssistantInputBar* inputBar() const { return inputBar_; }
    AssistantPromptShortcutsView* chips() const { return chips_; }
    AssistantSidecarHeader* header() const { return header_; }
    QScrollArea* historyScrollArea() const { return scroll_; }
    // The row made for the entry `key`; absent while it waits for its turn to be made.
    QWidget* historyRow(const QString& key) const { return rows_.value(key); }
    // How many rows still wait to be made.
    int unbuiltRowCount() const { return static_cast<int>(placeholders_.size()); }
    QWidget* emptyHistory() const { return empty_; }
    AssistantInlineNotice* notice() const { return notice_; }
    AssistantInlineNotice* skillErrorLine() const { return skillError_; }
    NuvraSkillGallerySheet* gallery() const { return gallery_.data(); }
    QMessageBox* removalConfirmation() const { return removal_.data(); }
    bool isJumpButtonShown() const;
    // How many times the scroll observer reported a change of the pinned state.
    int pinnedReports() const { return pinnedReports_; }
    void revealLatest();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void nameHistory();
    void retranslate();
    void refreshSkillIdentities();
    void buildHistory(QVBoxLayout* root);
    void buildComposer(QVBoxLayout* root);
    void renderHistory();
    void renderControls();
    void renderChips();
    QWidget* makeRow(const AssistantHistoryEntry& entry);
    QWidget* makePlaceholder(int height);
    QWidget* historyWidget(const QString& key) const;
    int estimatedRowHeight(const QHash<QString, QWidget*>& rows) const;
    void buildWaitingRows();
    QStringList nearestWaitingRows() const;
    void restoreKeyboardOrder();
    QWidget* makeRunConversation(const ReusablePromptRun& run);
    void measurePinned();
    void submit(const QString& question);
    void presentGallery();
    void confirmRemoval(const StoredNuvraSkill& skill);
    void deleteSkill(const StoredNuvraSkill& skill);

    AssistantPanelServices services_;
    NuvraSkillStore& skillStore_;
    Actions actions_;
    AssistantPanelState state_;
    AssistantSidecarHeader* header_ = nullptr;
    AssistantInlineNotice* notice_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    AssistantHistoryColumnLayout* columnLayout_ = nullptr;
    QHash<QString, QWidget*> rows_;
    // Stand-ins as tall as a row is likely to be, for the rows not made yet.
    QHash<QString, QWidget*> placeholders_;
    QTimer* rowBuilder_ = nullptr;
    // Rows were made out of order since the keyboard's path last followed the history.
    bool keyboardOrderStale_ = false;
    // The widgets in the column's layout, in order, with the pending bubble and the empty view last.
    QList<const QWidget*> laidOut_;
    std::map<QString, AssistantHistoryEntry> shownEntries_;
    QWidget* pendingBubble_ = nullptr;
    QString pendingShown_;
    QWidget* empty_ = nullptr;
    bool emptyAsks_ = false;
    CorvelButton* jump_ = nullptr;
    AssistantInlineNotice* skillError_ = nullptr;
    AssistantInputBar* inputBar_ = nullptr;
    AssistantPromptShortcutsView* chips_ = nullptr;
    QVariantAnimation* reveal_ = nullptr;
    QPointer<NuvraSkillGallerySheet> gallery_;
    QPointer<QMessageBox> removal_;
    // The last removal's failure, while its message may still be shown.
    std::optional<NuvraSkillStoreError> deletionError_;
    int pinnedReports_ = 0;
    bool lastPinned_ = true;
    bool hasMeasured_ = false;
    bool revealing_ = false;
};

} // namespace corvel
