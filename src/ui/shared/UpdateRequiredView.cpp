/*
 * Builds a centred page that tells the user this version must be updated and offers up to two ways
 * to do so. Texts are filled in by one method that runs at construction and on each language
 * change. The install button follows the updater's current answer, which is read at construction,
 * on show, on the updater's signal and around a click. The download button depends on the URL
 * policy, and both the button's visibility and the click handler ask the same check.
 */
#include "ui/shared/UpdateRequiredView.h"

#include "account/ServiceURLPolicy.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "notices/AppUpdater.h"
#include "platform/ExternalURLOpener.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelBodyText.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

constexpr int kPadding = 40;
constexpr int kBodyMaximumWidth = 380;

QString localized(const char* key, const UserDefaults& defaults) {
    return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults);
}

} // namespace

// The requirement, version and URLs are copied, so later changes to the caller's values don't
// reach the page. The updater, the opener and the defaults are held by reference and must outlive
// it. The labels and buttons start with empty texts; the calls at the end of the constructor fill
// them.
UpdateRequiredView::UpdateRequiredView(const UpdateRequirement& requirement,
                                       const std::optional<AppVersion>& currentVersion,
                                       const std::optional<QUrl>& updateURL, AppUpdater& appUpdater,
                                       ExternalURLOpener& opener, QUrl serviceBaseURL,
                                       const UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , requirement_(requirement)
    , currentVersion_(currentVersion)
    , updateURL_(updateURL)
    , appUpdater_(appUpdater)
    , opener_(opener)
    , serviceBaseURL_(std::move(serviceBaseURL))
    , defaults_(defaults)
    , icon_(new CorvelSymbolView(QStringLiteral("arrow.down.circle"), 44, Role::accent, this))
    , title_(corvelLabel(QString(), CorvelTextRole::pageTitle, this,
                         {.wrap = true, .alignment = Qt::AlignHCenter}))
    , body_(new CorvelBodyText(QString(), CorvelTextRole::body, this))
    , version_(corvelLabel(QString(), CorvelTextRole::timestamp, this, {.alignment = Qt::AlignHCenter}))
    , install_(new CorvelButton(QString(), CorvelButtonVariant::primary, false, this))
    , download_(new CorvelButton(QString(), CorvelButtonVariant::secondary, false, this)) {
    // Drawn line by line for the body's line spacing; its height follows the width it is given.
    body_->setAlignment(Qt::AlignHCenter);
    // Keeps the lines of the explanation short on a wide window; the title has no such cap and may
    // use the full column.
    body_->setMaximumWidth(kBodyMaximumWidth);
    // Digits of equal width, so versions line up whatever they hold.
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(10);
    // Without an alignment flag a layout gives each text the width it measured the height for: with
    // one, it would give a wrapped text its preferred width and cut the lines that width adds. The
    // body's width is capped, so a box layout would leave it at the left edge: the stretches on both
    // sides centre it.
    texts->addWidget(title_);
    auto* bodyRow = new QHBoxLayout;
    bodyRow->addStretch(1);
    bodyRow->addWidget(body_, 0);
    bodyRow->addStretch(1);
    texts->addLayout(bodyRow);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(20);
    // This stretch and the one at the end share the spare height equally, which keeps the group in
    // the middle of the page.
    column->addStretch(1);
    column->addWidget(icon_, 0, Qt::AlignHCenter);
    column->addLayout(texts);
    column->addWidget(version_, 0, Qt::AlignHCenter);
    column->addWidget(install_, 0, Qt::AlignHCenter);
    column->addWidget(download_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // Decided once: neither the download URL nor the service's base URL changes after
    // construction, and the result doesn't depend on the language.
    download_->setVisible(mayOpenDownloadPage());
    connect(install_, &QAbstractButton::clicked, this, &UpdateRequiredView::install);
    connect(download_, &QAbstractButton::clicked, this, &UpdateRequiredView::openDownloadPage);
    // The page is the receiver, so the connection ends with it and an updater that lives longer
    // never calls a deleted page.
    connect(&appUpdater_, &AppUpdater::availableUpdateVersionChanged, this,
            &UpdateRequiredView::refreshUpdater);
    followAppLanguage(defaults_, this, [this] { retranslate(); });
    // The first fill of the texts; the registration above is there for later language changes.
    retranslate();
    refreshUpdater();
}

// Collects the known parts in order and joins them, so the separator appears only between two
// parts. With both versions known the line holds the running one, the separator and the minimum;
// with one known it is that part alone. With neither it returns nullopt rather than an empty
// string, which lets the caller hide the label.
std::optional<QString> UpdateRequiredView::versionLine(const std::optional<AppVersion>& currentVersion,
                                                       const UpdateRequirement& requirement,
                                                       const UserDefaults& defaults) {
    QStringList parts;
    if (currentVersion) {
        parts.append(
            text::fillPlaceholders(localized("update_required_current", defaults), {currentVersion->raw()}));
    }
    if (requirement.minimum) {
        parts.append(text::fillPlaceholders(localized("update_required_minimum", defaults),
                                            {requirement.minimum->raw()}));
    }
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

// Hiding the button rather than disabling it also takes it out of the layout, so the download
// button moves up.
void UpdateRequiredView::refreshUpdater() {
    install_->setVisible(appUpdater_.canCheckForUpdates());
}

void UpdateRequiredView::showEvent(QShowEvent* event) {
    // Read before the base class handles the event, since availability may have changed while the
    // page was hidden without this page having been told.
    refreshUpdater();
    QWidget::showEvent(event);
}

void UpdateRequiredView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Fills the whole page with the opaque canvas colour, looked up at each paint so that a
    // changed palette takes effect.
    painter.fillRect(rect(), CorvelTheme::color(Role::canvas, palette()));
}

// Sets every text again, including the version line, whose wording comes from the string table
// too.
void UpdateRequiredView::retranslate() {
    const QString title = localized("update_required_title", defaults_);
    title_->setText(title);
    body_->setText(localized("update_required_body", defaults_));
    const std::optional<QString> line = versionLine(currentVersion_, requirement_, defaults_);
    version_->setText(line.value_or(QString()));
    // Without a line the label is hidden, so it leaves no empty row or extra spacing between the
    // texts and the buttons.
    version_->setVisible(line.has_value());
    install_->setText(localized("update_install_action", defaults_));
    download_->setText(localized("update_download_manually_action", defaults_));
    // A translated caption can need another width, so the layout is told to ask the buttons for
    // their size again.
    install_->updateGeometry();
    download_->updateGeometry();
    // The page is one container named by its title.
    setAccessibleName(title);
}

void UpdateRequiredView::install() {
    // A recording may have started since the page was drawn.
    if (appUpdater_.canCheckForUpdates()) {
        appUpdater_.checkForUpdates();
    }
    // Read again whether or not the check was started: a refused click means the button was out of
    // date, and a started check may change the answer.
    refreshUpdater();
}

// The test for a present URL comes first because the policy call dereferences the optional.
bool UpdateRequiredView::mayOpenDownloadPage() const {
    return updateURL_ && ServiceURLPolicy::mayOpen(*updateURL_, serviceBaseURL_);
}

void UpdateRequiredView::openDownloadPage() {
    // Checked again at the click, so nothing reaches the opener without passing the policy; the
    // same test guards the dereference.
    if (mayOpenDownloadPage()) {
        opener_.open(*updateURL_);
    }
}

} // namespace corvel
