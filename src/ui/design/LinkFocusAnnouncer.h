#pragma once

#include <QAccessible>
#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QTextEdit;
class QWidget;

namespace corvel {

// The links inside a text (a label's sentence, the summary's time links) take the keys one after
// another while the text itself keeps the focus, so Qt tells assistive technology nothing as Tab moves
// from link to link: a screen reader user hears the text once and then silence. An announcer watches
// one such text and, each time a link takes the keys, tells it as a focused link of its own under the
// text: the link's words as its name, in the link role. Owned by the text it watches. Main thread.
class LinkFocusAnnouncer : public QObject {
public:
    static LinkFocusAnnouncer* attach(QLabel* label);
    static LinkFocusAnnouncer* attach(QTextEdit* text);
    ~LinkFocusAnnouncer() override;
    LinkFocusAnnouncer(const LinkFocusAnnouncer&) = delete;
    LinkFocusAnnouncer& operator=(const LinkFocusAnnouncer&) = delete;

    // The words of the link that holds the keys, or empty while none does.
    QString focusedLink() const;
    QWidget* text() const { return text_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit LinkFocusAnnouncer(QWidget* text);
    void check();

    QWidget* text_;
    QString announced_;
    QAccessible::Id link_ = 0;
};

} // namespace corvel
