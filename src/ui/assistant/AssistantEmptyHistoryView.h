#pragma once

#include <QWidget>

#include <functional>

namespace corvel {

struct AssistantPanelServices;

// What the history shows while it has nothing: a centred hint and, when the panel takes a question
// now, three example questions that ask themselves with their shown text. Main thread.
class AssistantEmptyHistoryView : public QWidget {
    Q_OBJECT

public:
    // `onAskExample` absent: only the hint.
    AssistantEmptyHistoryView(std::function<void(const QString&)> onAskExample,
                              const AssistantPanelServices& services, QWidget* parent = nullptr);

    // The three examples, decisions, commitments, bullets, in the app language now.
    static QStringList examples(const AssistantPanelServices& services);
};

} // namespace corvel
