/*
 * Shows the brand mark above one centred message on the canvas surface. Texts are looked up once,
 * while the page is built, so a page that is already open keeps its language.
 */
#include "ui/shell/ShellPlaceholderPage.h"

#include "foundation/LocalizationSupport.h"
#include "ui/design/CorvelBrandMark.h"
#include "ui/design/CorvelCard.h"

#include <QLabel>
#include <QVBoxLayout>

namespace corvel {

ShellPlaceholderPage::ShellPlaceholderPage(const UserDefaults& defaults, const QString& messageKey,
                                           QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("shellPlaceholderPage"));
    corvelWindowSurface(this, CorvelTheme::Role::canvas);
    const QString message = LocalizationSupport::localizedString(messageKey, defaults);
    // The message also names the page as a whole, so assistive technology can announce it on the
    // container.
    setAccessibleName(message);

    auto* const layout = new QVBoxLayout(this); // owned by this page
    layout->setSpacing(12);
    // Together with the stretch at the end, this centres the mark and message vertically.
    layout->addStretch(1);
    auto* const mark =
        new CorvelBrandMark(48, CorvelTheme::Role::text,
                            LocalizationSupport::localizedString(QStringLiteral("app_name"), defaults), this);
    layout->addWidget(mark, 0, Qt::AlignHCenter);
    // In the surface's text face and colour.
    auto* const text = new QLabel(message, this);
    // Keeps the label from reading markup into the message.
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addStretch(1);
}

} // namespace corvel
