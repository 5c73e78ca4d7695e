/*
 * Builds a rounded error card out of wrapping labels and three buttons, and reports button presses
 * as signals. The constructor creates the widgets empty, then setFolderPath fills in the path and
 * retranslate the other texts; both can be called again later. The folder to show is looked up on
 * the disk at the moment of the press. Colours are taken from the theme for the current palette on
 * each paint.
 */
#include "ui/window/MeetingNotesFolderAccessRecoveryCard.h"

#include "foundation/LocalizationSupport.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/ThemeColorBinding.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvel {

namespace {

// Plain text keeps a path or translation that holds something like <b> from being read as markup.
// The vertical Minimum policy makes the size hint the least height, so a tight layout does not
// squeeze wrapped lines.
QLabel* wrappingLabel(const QFont& font, CorvelTheme::Role color, QWidget* parent) {
    auto* label = new QLabel(parent); // owned by parent
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    ThemeColorBinding::bind(label, {{QPalette::WindowText, color}});
    return label;
}

} // namespace

MeetingNotesFolderAccessRecoveryCard::MeetingNotesFolderAccessRecoveryCard(const QString& folderPath,
                                                                           const UserDefaults& defaults,
                                                                           QWidget* parent)
    : QWidget(parent)
    , defaults_(defaults) {
    setObjectName(QStringLiteral("MeetingNotesFolderAccessRecoveryCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(kSpacing);

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(6);
    auto* symbol = new CorvelSymbolView(QStringLiteral("exclamationmark.triangle.fill"), 13,
                                        CorvelTheme::Role::error, this);
    titleRow->addWidget(symbol, 0, Qt::AlignTop);
    title_ = wrappingLabel(textRoleFont(CorvelTextRole::heading), CorvelTheme::Role::error, this);
    titleRow->addWidget(title_, 1);
    layout->addLayout(titleRow);

    const QFont caption = textRoleFont(CorvelTextRole::footnote);
    message_ = wrappingLabel(caption, CorvelTheme::Role::textMuted, this);
    layout->addWidget(message_);

    auto* pathBlock = new QVBoxLayout();
    pathBlock->setSpacing(4);
    pathCaption_ = wrappingLabel(textRoleFont(CorvelTextRole::badge), CorvelTheme::Role::textMuted, this);
    pathBlock->addWidget(pathCaption_);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    path_ = wrappingLabel(mono, CorvelTheme::Role::text, this);
    path_->setObjectName(QStringLiteral("folderPath"));
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Must follow the interaction flags: QLabel sets click focus for text selectable by keyboard,
    // and strong focus also lets Tab reach the path.
    path_->setFocusPolicy(Qt::StrongFocus);
    pathBlock->addWidget(path_);
    layout->addLayout(pathBlock);

    instruction_ = wrappingLabel(caption, CorvelTheme::Role::textMuted, this);
    layout->addWidget(instruction_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    showFolder_ = new CorvelButton(QString(), CorvelButtonVariant::primary, false, this);
    showFolder_->setObjectName(QStringLiteral("showFolderButton"));
    changeFolder_ = new CorvelButton(QString(), CorvelButtonVariant::secondary, false, this);
    changeFolder_->setObjectName(QStringLiteral("changeFolderButton"));
    retry_ = new CorvelButton(QString(), CorvelButtonVariant::secondary, false, this);
    retry_->setObjectName(QStringLiteral("retryButton"));
    buttons->addWidget(showFolder_);
    buttons->addWidget(changeFolder_);
    buttons->addWidget(retry_);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // Reads folderPath_ at the press, so a later setFolderPath or a folder made since then counts.
    // The signal can carry an empty string.
    connect(showFolder_, &QAbstractButton::clicked, this,
            [this] { Q_EMIT showFolderRequested(nearestExistingFolder(folderPath_)); });
    connect(changeFolder_, &QAbstractButton::clicked, this,
            &MeetingNotesFolderAccessRecoveryCard::changeFolderRequested);
    connect(retry_, &QAbstractButton::clicked, this, &MeetingNotesFolderAccessRecoveryCard::retryRequested);

    // These two calls come last because they write to labels and buttons through pointers that
    // have no value until the code above has set them.
    setFolderPath(folderPath);
    retranslate();
}

void MeetingNotesFolderAccessRecoveryCard::setFolderPath(const QString& folderPath) {
    folderPath_ = folderPath;
    // A path has no spaces to break at: a zero-width space after each separator lets it wrap there.
    QString breakable = folderPath;
    // "/media/Notes" gets an invisible break after both slashes. Only this copy is changed:
    // folderPath_ and the accessible name keep the real path.
    breakable.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    path_->setText(breakable);
    path_->setAccessibleName(folderPath);
}

// Climbs one level at a time until a directory is found. With only "/media" present,
// "/media/disk/Notes" is tried first, then "/media/disk", then "/media", which is returned. A
// plain file on the way fails isDir and is passed over.
QString MeetingNotesFolderAccessRecoveryCard::nearestExistingFolder(const QString& folderPath) {
    // An empty path would make QDir stand for the current directory, and an unrelated folder would
    // be shown.
    if (folderPath.isEmpty()) {
        return {};
    }
    // Cleaning removes a trailing slash and ".." parts. Without it, the parent of "/a/b/" would
    // come out as "/a/b" and the climb would not go by real levels.
    QString candidate = QDir::cleanPath(QDir(folderPath).absolutePath());
    while (true) {
        if (QFileInfo(candidate).isDir()) {
            return candidate;
        }
        const QString parentPath = QFileInfo(candidate).absolutePath();
        // The root is its own parent, so this ends the loop when not even the root is a directory.
        if (parentPath == candidate) {
            return {};
        }
        candidate = parentPath;
    }
}

// Sets all texts except the path, which is not translated. The constructor calls it once; each
// later language change needs another call.
void MeetingNotesFolderAccessRecoveryCard::retranslate() {
    const auto text = [this](const char* key) {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults_);
    };
    title_->setText(text("meeting_notes_folder_access_title"));
    message_->setText(text("meeting_notes_folder_access_message"));
    pathCaption_->setText(text("meeting_notes_folder_access_path_label"));
    instruction_->setText(text("meeting_notes_folder_access_instruction"));
    showFolder_->setText(text("meeting_notes_folder_access_show_folder"));
    showFolder_->setAccessibleName(showFolder_->text());
    changeFolder_->setText(text("change_folder"));
    changeFolder_->setAccessibleName(changeFolder_->text());
    retry_->setText(text("retry"));
    retry_->setAccessibleName(retry_->text());
    // Reads the title back from its label, so it must come after the title is set.
    setAccessibleName(title_->text());
}

void MeetingNotesFolderAccessRecoveryCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the 1-pixel outline inside the edge pixels. A card 200 wide
    // gets sides at 0.5 and 199.5, so the strokes cover 0 to 1 and 199 to 200 and are not clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    painter.fillPath(shape, CorvelTheme::color(CorvelTheme::Role::errorSurface, palette()));
    painter.setPen(QPen(CorvelTheme::color(CorvelTheme::Role::error, palette(), 0.18), 1));
    painter.drawPath(shape);
}

} // namespace corvel
