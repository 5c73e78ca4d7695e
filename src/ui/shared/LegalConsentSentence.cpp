/*
 * Turns a localized format, two titles and two page addresses into one rich-text label. Each
 * rebuild fetches the texts and addresses anew, has the format and titles escaped and joined by
 * sentenceMarkup, and writes the palette's muted colour into both anchors. The constructor, a
 * language change and a palette change that alters this colour start a rebuild. An activated link
 * travels back from its href string to a URL and on to the opener.
 */
#include "ui/shared/LegalConsentSentence.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "platform/ExternalURLOpener.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/LinkFocusAnnouncer.h"
#include "ui/design/ThemeColorBinding.h"
#include "ui/shared/LegalLinksView.h"

#include <QEvent>

namespace corvel {

namespace {

// The colour goes into the markup: rich text gives an anchor the application's link colour (the
// accent) when it is parsed, whatever the label's own palette says.
QString anchor(const QString& title, const QUrl& url, const QColor& color) {
    const QString address = QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded));
    // One arg call with all three values replaces the placeholders in a single pass. Chained calls
    // would take the %2 of an escape such as %2F in the address for the title's placeholder.
    return QStringLiteral("<a href=\"%1\" style=\"color: %3; text-decoration: underline\">%2</a>")
        .arg(address.toHtmlEscaped(), title.toHtmlEscaped(), color.name(QColor::HexRgb));
}

} // namespace

LegalConsentSentence::LegalConsentSentence(ExternalURLOpener& opener, const UserDefaults& defaults,
                                           QWidget* parent)
    : QLabel(parent)
    , opener_(opener)
    , defaults_(defaults) {
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // While this is off, QLabel emits linkActivated instead of opening the address itself, so the
    // connection below decides where a link goes.
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Tab walks the sentence's links: the ring shows the keys are in it.
    KeyboardFocusRing::attach(this, 4);
    LinkFocusAnnouncer::attach(this);
    setFont(textRoleFont(CorvelTextRole::meta));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    ThemeColorBinding::bind(this, {{QPalette::WindowText, CorvelTheme::Role::textMuted},
                                   {QPalette::Link, CorvelTheme::Role::textMuted},
                                   {QPalette::LinkVisited, CorvelTheme::Role::textMuted}});
    connect(this, &QLabel::linkActivated, this, [this](const QString& link) {
        // The href was written fully encoded and is therefore plain ASCII, so the conversion to
        // Latin-1 loses nothing.
        opener_.open(QUrl::fromEncoded(link.toLatin1(), QUrl::StrictMode));
    });
    followAppLanguage(defaults_, this, [this] { rebuild(); });
    rebuild();
}

QString LegalConsentSentence::sentenceMarkup(const QString& format, const QString& termsTitle,
                                             const QUrl& termsURL, const QString& privacyTitle,
                                             const QUrl& privacyURL, const QColor& linkColor) {
    // Placeholders survive escaping; the anchors go in afterwards, built from escaped parts.
    return text::fillPlaceholders(format.toHtmlEscaped(), {anchor(termsTitle, termsURL, linkColor),
                                                           anchor(privacyTitle, privacyURL, linkColor)});
}

void LegalConsentSentence::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // The anchors carry a fixed colour, so a new palette does not recolour them by itself. The
    // comparison skips the rebuild when the palette changed but the muted colour did not.
    if (event->type() == QEvent::PaletteChange &&
        CorvelTheme::color(CorvelTheme::Role::textMuted, palette()) != linkColor_) {
        rebuild();
    }
}

void LegalConsentSentence::rebuild() {
    const auto localized = [this](const char* key) {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults_);
    };
    // Remembered so that changeEvent can tell whether the markup on screen still has the right
    // colour.
    linkColor_ = CorvelTheme::color(CorvelTheme::Role::textMuted, palette());
    setText(sentenceMarkup(localized("auth_continue_consent"), localized("legal_terms"),
                           LegalLinksView::termsURL(), localized("legal_privacy"),
                           LegalLinksView::privacyURL(), linkColor_));
}

} // namespace corvel
