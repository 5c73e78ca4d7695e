#pragma once

#include <QColor>
#include <QLabel>

namespace corvel {

class ExternalURLOpener;
class UserDefaults;

// The sentence saying that continuing means agreeing to the terms and the privacy policy, with both
// titles as underlined links in the muted text colour; wraps, centred line by line. Built from the
// escaped text with two anchors whose titles are escaped and whose addresses are percent-encoded, so
// no title or address can change the markup. Links open through the opener; the text follows the app
// language. Main thread.
class LegalConsentSentence : public QLabel {
    Q_OBJECT

public:
    // `opener` and `defaults` are not owned; the composition root keeps both alive longer than this.
    LegalConsentSentence(ExternalURLOpener& opener, const UserDefaults& defaults, QWidget* parent = nullptr);

    // The rich text for a format holding two placeholders (terms link, then privacy link), the links
    // drawn in `linkColor`.
    static QString sentenceMarkup(const QString& format, const QString& termsTitle, const QUrl& termsURL,
                                  const QString& privacyTitle, const QUrl& privacyURL,
                                  const QColor& linkColor);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    ExternalURLOpener& opener_;
    const UserDefaults& defaults_;
    QColor linkColor_;
};

} // namespace corvel
