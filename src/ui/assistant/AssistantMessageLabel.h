#pragma once

#include <QFont>
#include <QLabel>
#include <QList>
#include <QString>

#include <utility>

namespace corvel {

// A word-wrapped plain-text label that remembers its height per width for the text and font it was
// measured with. QLabel measures its text again on every height question, and a long history asks about
// every row on each layout pass; a changed text or font is measured afresh. Main thread.
class AssistantMessageLabel : public QLabel {
    Q_OBJECT

public:
    explicit AssistantMessageLabel(const QString& text, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

private:
    struct Measured {
        int width;
        int height;
    };

    // The text, font and margins the remembered heights belong to.
    mutable QString measuredText_;
    mutable QFont measuredFont_;
    mutable QMargins measuredMargins_;
    mutable QList<Measured> heights_;
};

} // namespace corvel
