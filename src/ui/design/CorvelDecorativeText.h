#pragma once

#include <QLabel>

namespace corvel {

// A piece of plain text that only decorates (a separator dot between links): shown, but out of the
// accessibility tree. Its own class, since Qt answers for QLabel itself before any factory of ours.
// Main thread.
class CorvelDecorativeText : public QLabel {
    Q_OBJECT

public:
    explicit CorvelDecorativeText(const QString& text, QWidget* parent = nullptr);
};

} // namespace corvel
