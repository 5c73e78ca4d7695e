#pragma once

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

    // The rich text for a format holding two placeholders (terms link, then privacy link).
    static QString sentenceMarkup(const QString& format, const QString& termsTitle, const QUrl& termsURL,
                                  const QString& privacyTitle, const QUrl& privacyURL);

private:
    void rebuild();

    ExternalURLOpener& opener_;
    const UserDefaults& defaults_;
};

} // namespace corvel
