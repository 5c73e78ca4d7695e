/*
 * Builds a warning card that says why the hidden meetings are not listed and which folder is
 * concerned. One content widget holds the localized reason and, below it, the path in a small
 * fixed-width font, and is then made the card's content. Both texts are set once here, so another
 * path needs another card.
 */
#include "ui/settings/HiddenMeetingsBlockedFolderCard.h"

#include "ui/design/CorvelLabel.h"
#include "ui/settings/SettingsText.h"

#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>

namespace corvel {

HiddenMeetingsBlockedFolderCard::HiddenMeetingsBlockedFolderCard(const QString& folderPath,
                                                                 const UserDefaults& defaults,
                                                                 QWidget* parent)
    : CorvelCard(14, CorvelTheme::Role::warningSurface, 12, parent) {
    setObjectName(QStringLiteral("HiddenMeetingsBlockedFolderCard"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QLabel* const reason =
        corvelLabel(QString(), CorvelTextRole::heading, content, {.wrap = true, .inheritColor = true});
    reason->setText(SettingsText::localized("meeting_notes_folder_permission_error", defaults));
    column->addWidget(reason);
    path_ = corvelLabel(QString(), CorvelTextRole::footnote, content, {.wrap = true});
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    path_->setFont(mono);
    path_->setText(folderPath);
    path_->setWordWrap(true);
    // The path can be selected by keyboard as well as by mouse, so either is enough to copy it.
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    path_->setAccessibleName(folderPath);
    column->addWidget(path_);
    setContent(content);
}

} // namespace corvel
