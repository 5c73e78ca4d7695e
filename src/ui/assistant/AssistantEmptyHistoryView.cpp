/*
 * Fills an empty history with a hint and, given a callback, a short list of clickable questions
 * that pass their own text to it. All texts are read once while the view is built, so a changed
 * language shows only in a new view.
 */
#include "ui/assistant/AssistantEmptyHistoryView.h"

#include "ui/assistant/AssistantExampleQuestion.h"
#include "ui/assistant/AssistantPanelServices.h"
#include "ui/assistant/AssistantToneLabel.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace corvel {

AssistantEmptyHistoryView::AssistantEmptyHistoryView(std::function<void(const QString&)> onAskExample,
                                                     const AssistantPanelServices& services, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("AssistantEmptyHistoryView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 26, 14, 24);
    layout->setSpacing(10);
    auto* hint = new QLabel(services.text("nuvra_empty_state_hint"), this);
    hint->setObjectName(QStringLiteral("AssistantEmptyHint"));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setFont(textRoleFont(CorvelTextRole::control));
    layout->addWidget(hint);
    // Whether questions can be asked is settled here for the life of the view; no method adds the
    // examples later.
    if (!onAskExample) {
        return;
    }
    auto* examples = new QVBoxLayout;
    examples->setContentsMargins(0, 6, 0, 0);
    examples->setSpacing(1);
    auto* label = new AssistantToneLabel(services.text("nuvra_try_asking"), CorvelTheme::Role::textMuted,
                                         textRoleFont(CorvelTextRole::badge), this);
    label->setContentsMargins(8, 0, 8, 3);
    examples->addWidget(label);
    for (const QString& example : AssistantEmptyHistoryView::examples(services)) {
        auto* button = new AssistantExampleQuestion(example, services.reduceMotion, this);
        // The lambda holds its own copies of the callback and the text, so neither the
        // constructor's argument nor the temporary list has to outlive this loop, and the question
        // asked is the one the button was built with.
        connect(button, &QAbstractButton::clicked, this, [onAskExample, example] { onAskExample(example); });
        examples->addWidget(button);
    }
    layout->addLayout(examples);
}

// The order of this list is the order of the buttons on screen.
QStringList AssistantEmptyHistoryView::examples(const AssistantPanelServices& services) {
    return {services.text("nuvra_example_decisions"), services.text("nuvra_example_commitments"),
            services.text("nuvra_example_bullets")};
}

} // namespace corvel
