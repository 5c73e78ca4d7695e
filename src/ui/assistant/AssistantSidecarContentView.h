#pragma once

#include "detection/pending/PendingNuvraRequest.h"
#include "notes/ReusablePrompt.h"
#include "ui/assistant/AssistantHistoryEntry.h"
#include "ui/assistant/AssistantPanelState.h"
#include "ui/design/MarkdownLinkRouting.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class QLabel;
class QScrollArea;
class QTextEdit;
class QToolButton;
class QVBoxLayout;

namespace corvel {

class CorvelButton;
class ExternalURLOpener;
class UserDefaults;

// The body of the assistant panel, the same beside a saved note and a meeting in progress: header,
// the history with its jump button, and the composer. It holds only the state of AssistantPanelState;
// every action leaves through the callbacks. Main thread.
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

    AssistantSidecarContentView(const UserDefaults& defaults, Actions actions, ExternalURLOpener* opener,
                                QWidget* parent = nullptr);

    // Takes the owner's data; the same inputs again change nothing.
    void setInputs(const AssistantPanelInputs& inputs);
    const AssistantPanelState& state() const { return state_; }

    // The history's distance from its end, under which it counts as pinned there.
    static constexpr int kPinnedTolerance = 56;

    QTextEdit* composer() const { return composer_; }
    QWidget* historyRow(const QString& key) const { return rows_.value(key); }
    bool isJumpButtonShown() const;
    void revealLatest();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader(QVBoxLayout* root);
    void buildHistory(QVBoxLayout* root);
    void buildComposer(QVBoxLayout* root);
    void renderHistory();
    void renderControls();
    QWidget* makeRow(const AssistantHistoryEntry& entry);
    QWidget* makeBubble(const QString& title, const QString& message, bool isUser);
    QWidget* makeAnswer(const QString& title, const QString& markdown);
    void measurePinned();
    void submit();
    QString text(const char* key) const;

    const UserDefaults& defaults_;
    Actions actions_;
    ExternalURLOpener* opener_;
    AssistantPanelState state_;
    QString lastQuestionTitle_;
    QLabel* notice_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    QVBoxLayout* columnLayout_ = nullptr;
    QHash<QString, QWidget*> rows_;
    std::map<QString, AssistantHistoryEntry> shownEntries_;
    QWidget* pendingBubble_ = nullptr;
    QWidget* empty_ = nullptr;
    CorvelButton* jump_ = nullptr;
    QTextEdit* composer_ = nullptr;
    QToolButton* send_ = nullptr;
    bool updatingDraft_ = false;
};

} // namespace corvel
