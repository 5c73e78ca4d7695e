#include "ui/menubar/MeetingDetectionPromptWindow.h"

#include "detection/MeetingDetectionPromptModel.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelSymbolButton.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/RoundedBox.h"
#include "ui/menubar/MeetingPromptBrandMark.h"
#include "ui/menubar/MeetingPromptPlacement.h"
#include "ui/menubar/MenuLabels.h"
#include "ui/shared/MeetingDetectionAppIcon.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;

constexpr qreal kShadowOpacity = 0.2;
constexpr int kShadowBlur = 16;
constexpr int kShadowOffsetY = 8;

QSize windowSize(int panelHeight) {
    return {MeetingDetectionPromptWindow::kPanelWidth + 2 * MeetingDetectionPromptWindow::kShadowPadding,
            panelHeight + 2 * MeetingDetectionPromptWindow::kShadowPadding};
}

CorvelButton* largeButton(CorvelButtonVariant variant, QWidget* parent) {
    auto* button = new CorvelButton(QString(), variant, false, parent);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// A blurred copy of the panel's shape: a box blur run three times comes close to a Gaussian.
QImage blurredShape(QSize size, qreal ratio, const QRectF& shape, qreal radius) {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, qRound(255 * kShadowOpacity)));
        painter.drawRoundedRect(shape, radius, radius);
    }
    const int reach = std::max(1, qRound(kShadowBlur * ratio / 3.0));
    const int width = image.width();
    const int height = image.height();
    for (int pass = 0; pass < 3; ++pass) {
        for (const bool horizontal : {true, false}) {
            const int lines = horizontal ? height : width;
            const int length = horizontal ? width : height;
            std::vector<int> alpha(static_cast<std::size_t>(length));
            for (int line = 0; line < lines; ++line) {
                auto pixel = [&](int at) -> QRgb& {
                    return reinterpret_cast<QRgb*>(
                        image.scanLine(horizontal ? line : at))[horizontal ? at : line];
                };
                for (int at = 0; at < length; ++at) {
                    alpha[static_cast<std::size_t>(at)] = qAlpha(pixel(at));
                }
                int sum = 0;
                for (int at = -reach; at <= reach; ++at) {
                    sum += at >= 0 && at < length ? alpha[static_cast<std::size_t>(at)] : 0;
                }
                for (int at = 0; at < length; ++at) {
                    pixel(at) = qRgba(0, 0, 0, sum / (2 * reach + 1));
                    const int leaving = at - reach;
                    const int entering = at + reach + 1;
                    sum -= leaving >= 0 ? alpha[static_cast<std::size_t>(leaving)] : 0;
                    sum += entering < length ? alpha[static_cast<std::size_t>(entering)] : 0;
                }
            }
        }
    }
    return image;
}

} // namespace

MeetingDetectionPromptWindow::MeetingDetectionPromptWindow(
    MeetingDetectionPromptModel& promptModel, const UserDefaults& defaults, Callbacks callbacks,
    QIcon badgeIcon, const MeetingDetectionApplicationResolver* resolver, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , promptModel_(promptModel)
    , defaults_(defaults)
    , callbacks_(std::move(callbacks))
    , panel_(new QWidget(this))
    , header_(new QHBoxLayout)
    , icon_(new MeetingDetectionAppIcon(MeetingDetectionApp{}, kAppIconSize, resolver, panel_))
    , title_(MenuLabels::wrapping(panel_, 11, QFont::DemiBold, Role::textMuted))
    , name_(MenuLabels::line(panel_, 17, QFont::DemiBold, Role::text))
    , subtitle_(MenuLabels::wrapping(panel_, 13, QFont::Normal, Role::textMuted))
    , brand_(new MeetingPromptBrandMark(std::move(badgeIcon), defaults, panel_))
    , start_(largeButton(CorvelButtonVariant::primary, panel_))
    , notNow_(largeButton(CorvelButtonVariant::secondary, panel_))
    , more_(new CorvelSymbolButton(QStringLiteral("ellipsis.circle"), 18, 28, Role::textMuted, panel_))
    , menu_(new QMenu(this))
    , disableApp_(menu_->addAction(QString())) {
    setObjectName(kObjectName);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(windowSize(kPanelHeight));
    name_->setFont(CorvelTypography::display(17, QFont::DemiBold));

    panel_->setGeometry(kShadowPadding, kShadowPadding, kPanelWidth, kPanelHeight);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(5);
    texts->addWidget(title_);
    texts->addWidget(name_);
    texts->addWidget(subtitle_);
    header_->setContentsMargins(0, 0, 0, 0);
    header_->setSpacing(12);
    header_->addWidget(icon_, 0, Qt::AlignTop);
    header_->addLayout(texts, 1);
    header_->addWidget(brand_, 0, Qt::AlignTop);

    more_->setFocusPolicy(Qt::StrongFocus);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    buttons->addWidget(start_);
    buttons->addWidget(notNow_);
    buttons->addStretch(1);
    buttons->addWidget(more_);

    column_ = new QVBoxLayout(panel_);
    QVBoxLayout* column = column_;
    column->setContentsMargins(16, 18, 16, 14);
    column->setSpacing(14);
    column->addLayout(header_);
    column->addStretch(1);
    column->addLayout(buttons);

    auto call = [](const std::function<void()>& callback) {
        if (callback) {
            callback();
        }
    };
    connect(start_, &QAbstractButton::clicked, this, [this, call] { call(callbacks_.onStartRecording); });
    connect(notNow_, &QAbstractButton::clicked, this, [this, call] { call(callbacks_.onNotNow); });
    connect(disableApp_, &QAction::triggered, this, [this, call] { call(callbacks_.onDisableApp); });
    connect(more_, &QAbstractButton::clicked, this,
            [this] { menu_->popup(more_->mapToGlobal(QPoint(0, more_->height()))); });
    auto* start = new QShortcut(QKeySequence(Qt::Key_Return), this);
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Enter), this);
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(start, &QShortcut::activated, start_, &QAbstractButton::click);
    connect(enter, &QShortcut::activated, start_, &QAbstractButton::click);
    connect(cancel, &QShortcut::activated, notNow_, &QAbstractButton::click);

    connect(&promptModel_, &MeetingDetectionPromptModel::activePromptChanged, this,
            &MeetingDetectionPromptWindow::followPrompt);
    followAppLanguage(defaults_, this, [this] { retranslate(); });
    retranslate();
    followPrompt();
    place();
}

MeetingDetectionPromptWindow::~MeetingDetectionPromptWindow() = default;

void MeetingDetectionPromptWindow::followPrompt() {
    panel_->setVisible(promptModel_.activePrompt().has_value());
    retranslate();
    update();
}

void MeetingDetectionPromptWindow::retranslate() {
    setWindowTitle(
        LocalizationSupport::localizedString(QStringLiteral("meeting_detection_prompt_title"), defaults_));
    title_->setText(windowTitle());
    start_->setText(
        LocalizationSupport::localizedString(QStringLiteral("meeting_detection_prompt_start"), defaults_));
    notNow_->setText(
        LocalizationSupport::localizedString(QStringLiteral("meeting_detection_prompt_not_now"), defaults_));
    const QString more =
        LocalizationSupport::localizedString(QStringLiteral("meeting_detection_prompt_more"), defaults_);
    more_->setToolTip(more);
    more_->setAccessibleName(more);
    const auto& prompt = promptModel_.activePrompt();
    if (prompt) {
        icon_->setApp(prompt->app);
    }
    const QString appName = prompt ? prompt->app.displayName : QString();
    // One line: a long name is shortened, never wrapped into the subtitle's room.
    const int nameWidth = kPanelWidth - 2 * 16 - kAppIconSize - 2 * 12 - brand_->sizeHint().width();
    name_->setText(QFontMetrics(name_->font()).elidedText(appName, Qt::ElideRight, nameWidth));
    name_->setToolTip(appName);
    name_->setAccessibleName(appName);
    subtitle_->setText(prompt ? prompt->subtitle(defaults_) : QString());
    disableApp_->setText(
        text::fillPlaceholders(LocalizationSupport::localizedString(
                                   QStringLiteral("meeting_detection_prompt_disable_app"), defaults_),
                               {appName}));
    brand_->retranslate();
    start_->updateGeometry();
    notNow_->updateGeometry();
    fitPanel();
}

int MeetingDetectionPromptWindow::panelHeight() const {
    return panel_->height();
}

void MeetingDetectionPromptWindow::fitPanel() {
    // The usual panel holds a two-line subtitle; a longer one makes the panel taller instead of being
    // cut, and the window grows with it, keeping its top edge where it was placed.
    column_->activate();
    const int height = std::max(kPanelHeight, column_->totalHeightForWidth(kPanelWidth));
    if (height == panel_->height()) {
        return;
    }
    panel_->setGeometry(kShadowPadding, kShadowPadding, kPanelWidth, height);
    setFixedSize(windowSize(height));
    shadow_ = QPixmap();
    update();
}

std::optional<QPoint> MeetingDetectionPromptWindow::targetPosition() const {
    QScreen* screen =
        MeetingPromptPlacement::screen(windowHandle() != nullptr ? windowHandle()->screen() : nullptr,
                                       QGuiApplication::primaryScreen(), QGuiApplication::screens());
    if (screen == nullptr) {
        return std::nullopt;
    }
    return MeetingPromptPlacement::origin(screen->availableGeometry(), size(), kScreenPadding,
                                          kShadowPadding);
}

void MeetingDetectionPromptWindow::place() {
    const std::optional<QPoint> target = targetPosition();
    if (target && MeetingPromptPlacement::needsMove(pos(), *target)) {
        move(*target);
    }
}

void MeetingDetectionPromptWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    place();
}

void MeetingDetectionPromptWindow::mousePressEvent(QMouseEvent* event) {
    // Presses on the panel's controls never get here; the background moves the window.
    if (event->button() == Qt::LeftButton && windowHandle() != nullptr && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

const QPixmap& MeetingDetectionPromptWindow::shadow() {
    const qreal ratio = devicePixelRatioF();
    if (shadow_.isNull() || !qFuzzyCompare(shadowRatio_, ratio)) {
        const QRectF shape(kShadowPadding, kShadowPadding + kShadowOffsetY, kPanelWidth, panel_->height());
        shadow_ = QPixmap::fromImage(blurredShape(size(), ratio, shape, kPanelCornerRadius));
        shadow_.setDevicePixelRatio(ratio);
        shadowRatio_ = ratio;
    }
    return shadow_;
}

void MeetingDetectionPromptWindow::paintEvent(QPaintEvent*) {
    if (!promptModel_.activePrompt()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(0, 0, shadow());
    const QRectF panel(kShadowPadding, kShadowPadding, kPanelWidth, panel_->height());
    RoundedBox{panel, kPanelCornerRadius, CorvelTheme::color(Role::surfaceOverlay, palette()),
               CorvelTheme::color(Role::border, palette()), 1}
        .paint(painter);
}

} // namespace corvel
