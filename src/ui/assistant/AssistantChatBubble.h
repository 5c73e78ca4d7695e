#pragma once

#include "assistant/AssistantSkillColor.h"
#include "ui/assistant/AssistantBoxOutline.h"
#include "ui/design/MarkdownLinkRouting.h"

#include <QWidget>

class QLabel;

namespace corvel {

class AssistantIconButton;
class RichMarkdownContentView;
struct AssistantPanelServices;

enum class AssistantChatRole { user, assistant };

// The panel's one chat bubble. The user's sits at the trailing edge with its text as written; the
// assistant's sits at the leading edge with the product mark in `tint`, a copy button, and its
// message rendered as Markdown whose internal links go to `openEvidenceLink` (consumed, also when
// absent). Each keeps at least 36 px free on its other side. Main thread.
class AssistantChatBubble : public QWidget {
    Q_OBJECT

public:
    static constexpr int kFreeSide = 36;

    // The title is the text of `titleKey`, following the app language.
    AssistantChatBubble(AssistantChatRole role, const char* titleKey, const QString& message,
                        AssistantSkillColor tint, const AssistantPanelServices& services,
                        MarkdownLinkRouting::InternalURLHandler openEvidenceLink = {},
                        QWidget* parent = nullptr);

    AssistantChatRole role() const { return role_; }
    const QString& message() const { return message_; }
    // The colour of the product mark (the skill the answer came from).
    AssistantSkillColor tint() const { return tint_; }
    void setMessage(const QString& message);
    // Absent for the user's bubble.
    AssistantIconButton* copyButton() const { return copy_; }
    QLabel* titleLabel() const { return title_; }
    // The user's text; absent for the assistant's bubble.
    QLabel* userText() const { return userText_; }
    // The assistant's answer; absent for the user's bubble.
    RichMarkdownContentView* answer() const { return answer_; }

    // Clears the clipboard and puts `text` on it as the one plain text.
    static void copyToClipboard(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect boxRect() const;
    void describe();

    AssistantChatRole role_;
    AssistantSkillColor tint_;
    QString message_;
    AssistantBoxOutline outline_;
    QWidget* mark_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* userText_ = nullptr;
    RichMarkdownContentView* answer_ = nullptr;
    AssistantIconButton* copy_ = nullptr;
};

} // namespace corvel
