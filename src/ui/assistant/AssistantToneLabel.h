#pragma once

#include "ui/design/CorvelTheme.h"

#include <QLabel>

namespace corvel {

// Plain text in one of the theme's colour roles (muted, error, warning...) that takes the role's
// colour again whenever the look changes, so a switch between light and dark never leaves it in the
// other look's colour. Main thread.
class AssistantToneLabel : public QLabel {
    Q_OBJECT

public:
    AssistantToneLabel(const QString& text, CorvelTheme::Role role, const QFont& font,
                       QWidget* parent = nullptr);

    void setRole(CorvelTheme::Role role);
    CorvelTheme::Role role() const { return role_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyRole();

    CorvelTheme::Role role_;
};

} // namespace corvel
