#pragma once

#include "ui/design/CorvelTheme.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace corvel {

// The message box of the account views: one text, already in the user's language and shown as plain
// text, wrapping over the full width on a rounded box whose colours say how serious it is. Read as
// one element holding the text. No icon, no action, no animation of its own. Main thread.
class AuthBanner : public QWidget {
    Q_OBJECT

public:
    enum class Tone { error, warning, info };

    struct Colors {
        CorvelTheme::Role text;
        CorvelTheme::Role background;
        friend bool operator==(const Colors&, const Colors&) = default;
    };

    static constexpr int kInset = 10;
    static constexpr qreal kCornerRadius = 8;

    AuthBanner(const QString& text, Tone tone, QWidget* parent = nullptr);

    static Colors colors(Tone tone);

    QString text() const;
    Tone tone() const { return tone_; }
    void setText(const QString& text);
    void setTone(Tone tone);

    QLabel* label() const { return label_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tone tone_;
    QLabel* label_;
};

} // namespace corvel
