#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace corvel {

// The heading of every sign-in screen: in the wall presentation an emblem (the brand mark, or the
// envelope of the e-mail screens) with 10 points under it above a 26-point title; embedded, no
// emblem and a 22-point title. The subtitle shows only when it is not empty. Main thread.
class AuthFormHeader : public QWidget {
    Q_OBJECT

public:
    enum class Emblem { brandMark, envelope };

    AuthFormHeader(Emblem emblem, bool isWall, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& subtitle);
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    // None in the embedded presentation.
    QWidget* emblem() const { return emblem_; }

private:
    QWidget* emblem_ = nullptr;
    QLabel* title_;
    QLabel* subtitle_;
};

} // namespace corvel
