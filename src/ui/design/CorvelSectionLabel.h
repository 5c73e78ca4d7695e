#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace corvel {

// A section header row: the title (shown as given, plain text) in Inter SemiBold 11 and the muted
// text colour at the leading edge, then space, then an optional action widget; at least 20 high and
// as wide as it is given. Main thread.
class CorvelSectionLabel : public QWidget {
    Q_OBJECT

public:
    // The label owns `action` when one is given.
    explicit CorvelSectionLabel(const QString& title, QWidget* action = nullptr, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QWidget* action() const { return action_; }

private:
    QLabel* title_;
    QWidget* action_;
};

} // namespace corvel
