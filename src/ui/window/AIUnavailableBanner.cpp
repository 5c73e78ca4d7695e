/*
 * Shows a card with a symbol, a title, a message and a button that runs the callback given by the
 * owner. The constructor builds the widgets without text, and retranslate fills them in, once at
 * the end of construction and again when the app language changes. The widgets therefore have to
 * exist before the language is followed.
 */
#include "ui/window/AIUnavailableBanner.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelCard.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/ThemeColorBinding.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corvel {

namespace {

constexpr qreal kSymbolSide = 16;

} // namespace

AIUnavailableBanner::AIUnavailableBanner(const UserDefaults& defaults, std::function<void()> openSettings,
                                         QWidget* parent)
    : QWidget(parent)
    , defaults_(defaults) {
    setObjectName(QStringLiteral("AIUnavailableBanner"));
    auto* outer = new QVBoxLayout(this);
    // No margin here, because the card brings its own padding.
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new CorvelCard(kPadding, CorvelTheme::Role::muted, kRadius, this);
    outer->addWidget(card);

    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new CorvelSymbolView(QStringLiteral("bubble.left.and.bubble.right"), kSymbolSide,
                                        CorvelTheme::Role::textMuted, content),
                   0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    title_ = new QLabel(content);
    // Plain text keeps Qt from guessing the format and reading markup in a translation.
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setFont(textRoleFont(CorvelTextRole::heading));
    ThemeColorBinding::bind(title_, {{QPalette::WindowText, CorvelTheme::Role::text}});
    message_ = new QLabel(content);
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setFont(textRoleFont(CorvelTextRole::meta));
    ThemeColorBinding::bind(message_, {{QPalette::WindowText, CorvelTheme::Role::textMuted}});
    texts->addWidget(title_);
    texts->addWidget(message_);
    // The stretch of 1 gives the texts the width left over by the symbol and the button, and the
    // labels wrap within it.
    row->addLayout(texts, 1);
    button_ = new CorvelButton(QString(), CorvelButtonVariant::secondary, true, content);
    button_->setObjectName(QStringLiteral("aiUnavailableOpenSettings"));
    row->addWidget(button_, 0, Qt::AlignTop);
    card->setContent(content);

    connect(button_, &QAbstractButton::clicked, this, [open = std::move(openSettings)] {
        // The callback may be empty, and calling an empty std::function throws.
        if (open) {
            open();
        }
    });
    // The lambda uses title_, message_ and button_, so this stays below their creation.
    followAppLanguage(defaults_, this, [this] { retranslate(); });
    retranslate();
}

void AIUnavailableBanner::retranslate() {
    const auto text = [this](const char* key) {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults_);
    };
    title_->setText(text("meeting_notes_ai_unavailable_title"));
    message_->setText(text("meeting_notes_ai_unavailable_message"));
    button_->setText(text("open_settings_button"));
    // Read back after setText, so the accessible name follows the new language; the title below is
    // handled the same way for the banner itself.
    button_->setAccessibleName(button_->text());
    setAccessibleName(title_->text());
}

} // namespace corvel
