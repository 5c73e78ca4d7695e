#pragma once

#include "detection/pending/PendingNuvraRequest.h"
#include "foundation/CancellationToken.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace corvel {

class AssistantChatBubble;
class AssistantIconButton;
class AssistantTypingIndicator;
class CorvelSymbolView;
class RichMarkdownContentView;
struct AssistantPanelServices;

// One live request of the history: the user's bubble and, under it, the card the answer streams
// into. While the request is on its way the card redraws every half second on the panel's clock (the
// blinking caret, the moving dots) and offers copy and, under the pointer or keyboard focus, cancel;
// a failure offers retry, a rate limit a retry that counts down each second to its time. The row
// keeps its widget while the request changes, so a streaming answer never rebuilds it. Main thread.
class AssistantActiveRequestView : public QWidget {
    Q_OBJECT

public:
    // Appended to a streaming answer on every other half second: a space and a left three-eighths block.
    static const QString kCaret;
    static constexpr double kTickSeconds = 0.5;

    AssistantActiveRequestView(const PendingNuvraRequest& request, std::function<void()> onCancel,
                               std::function<void()> onRetry, const AssistantPanelServices& services,
                               QWidget* parent = nullptr);
    ~AssistantActiveRequestView() override;

    void setRequest(const PendingNuvraRequest& request);
    const PendingNuvraRequest& request() const { return request_; }

    // The Markdown the body shows at `now`: a streaming answer with the caret on even half seconds
    // (always under reduce motion), any other unchanged.
    static QString displayedBody(const PendingNuvraRequest& request, const QDateTime& now, bool reduceMotion);
    // Whole seconds left until `retryAt`, rounded up and kept within [0, INT_MAX].
    static int secondsUntil(const QDateTime& retryAt, const QDateTime& now);

    // For tests and the panel's checks.
    QString shownBody() const { return shownBody_; }
    // The streaming card under the question's bubble.
    QWidget* card() const { return card_; }
    AssistantChatBubble* questionBubble() const { return bubble_; }
    AssistantIconButton* copyButton() const { return copy_; }
    AssistantIconButton* cancelButton() const { return cancel_; }
    QToolButton* retryButton() const { return retry_; }
    AssistantTypingIndicator* typingIndicator() const { return dots_; }
    QLabel* phaseLine() const { return phaseText_; }
    bool isCancelRevealed() const;
    bool isTicking() const { return ticking_; }
    bool isCountingDown() const { return countingDown_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build(const AssistantPanelServices& services);
    void render();
    void tick();
    void countDown();
    void syncTimers();
    void revealCancel();
    void startLoop(CancellationSource& source, double period, void (AssistantActiveRequestView::*step)());

    PendingNuvraRequest request_;
    std::function<void()> onCancel_;
    std::function<void()> onRetry_;
    const AssistantPanelServices& services_;
    QString shownBody_;
    bool hovering_ = false;
    bool ticking_ = false;
    bool countingDown_ = false;
    CancellationSource ticker_;
    CancellationSource countdown_;

    AssistantChatBubble* bubble_ = nullptr;
    QWidget* card_ = nullptr;
    QWidget* mark_ = nullptr;
    RichMarkdownContentView* body_ = nullptr;
    AssistantTypingIndicator* dots_ = nullptr;
    QWidget* phaseRow_ = nullptr;
    CorvelSymbolView* phaseSymbol_ = nullptr;
    QLabel* phaseText_ = nullptr;
    AssistantIconButton* copy_ = nullptr;
    AssistantIconButton* cancel_ = nullptr;
    QToolButton* retry_ = nullptr;
};

} // namespace corvel
