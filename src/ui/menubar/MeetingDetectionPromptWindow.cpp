/*
 * Shows the active meeting prompt in a frameless window that stays on top, and paints the panel
 * and its shadow itself. A change in the model leads to followPrompt(), which hands the prompt to
 * the content and runs retranslate(), and that ends by fitting the panel's height. Clicks and the
 * Return, Enter and Escape keys end in the callbacks. The shadow is cached until the height or the
 * pixel ratio changes. Without a prompt the window paints nothing, but showing and hiding the
 * window itself is left to its owner.
 */
#include "ui/menubar/MeetingDetectionPromptWindow.h"

#include "detection/MeetingDetectionPromptModel.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelSymbolButton.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelTypography.h"
#include "ui/design/RoundedBox.h"
#include "ui/menubar/MeetingPromptBrandMark.h"
#include "ui/menubar/MeetingPromptContent.h"
#include "ui/menubar/MeetingPromptPlacement.h"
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

// The shadow needs room on both sides of the panel, so the padding counts twice in each direction.
QSize windowSize(int panelHeight) {
    return {MeetingDetectionPromptWindow::kPanelWidth + 2 * MeetingDetectionPromptWindow::kShadowPadding,
            panelHeight + 2 * MeetingDetectionPromptWindow::kShadowPadding};
}

// A blurred copy of the panel's shape: a box blur run three times comes close to a Gaussian.
QImage blurredShape(QSize size, qreal ratio, const QRectF& shape, qreal radius) {
    // The image has `ratio` times as many pixels each way, while its device pixel ratio lets the
    // painter keep using logical coordinates: at ratio 2, a width of 100 becomes 200 pixels.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the blur reads and writes the image's pixels
        // directly.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, qRound(255 * kShadowOpacity)));
        painter.drawRoundedRect(shape, radius, radius);
    }
    // Each of the three passes takes about a third of the blur. At ratio 1, 16 / 3 rounds to 5, a
    // window of 11 pixels; at ratio 2 it is 11, a window of 23.
    const int reach = std::max(1, qRound(kShadowBlur * ratio / 3.0));
    const int width = image.width();
    const int height = image.height();
    for (int pass = 0; pass < 3; ++pass) {
        // Blurring the rows and then the columns gives a square blur with one running sum per
        // line, so the cost does not grow with the reach.
        for (const bool horizontal : {true, false}) {
            const int lines = horizontal ? height : width;
            const int length = horizontal ? width : height;
            std::vector<int> alpha(static_cast<std::size_t>(length));
            for (int line = 0; line < lines; ++line) {
                // `line` is the fixed coordinate and `at` the moving one; scanLine() wants the
                // row, so the two change places between the directions.
                auto pixel = [&](int at) -> QRgb& {
                    return reinterpret_cast<QRgb*>(
                        image.scanLine(horizontal ? line : at))[horizontal ? at : line];
                };
                // The line's alphas are copied first because the pixels are overwritten while
                // later positions still need the old values.
                for (int at = 0; at < length; ++at) {
                    alpha[static_cast<std::size_t>(at)] = qAlpha(pixel(at));
                }
                int sum = 0;
                // The sum starts as the window around position 0; positions outside the image
                // count as transparent.
                for (int at = -reach; at <= reach; ++at) {
                    sum += at >= 0 && at < length ? alpha[static_cast<std::size_t>(at)] : 0;
                }
                for (int at = 0; at < length; ++at) {
                    // Black has zero colour channels whatever its alpha, so the pixel is valid in
                    // the premultiplied format as it is. The divisor is the full window even at
                    // the edges, where the shadow therefore fades.
                    pixel(at) = qRgba(0, 0, 0, sum / (2 * reach + 1));
                    // Slides the window on by one: with a reach of 5, position 5 drops pixel 0 and
                    // takes in pixel 11, leaving 1 to 11 for position 6.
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
    , content_(new MeetingPromptContent(MeetingPromptContent::kFloatingPanel, defaults, resolver, panel_))
    , name_(corvelLabel(QString(), CorvelTextRole::heading, panel_, {.color = Role::text}))
    , brand_(new MeetingPromptBrandMark(std::move(badgeIcon), defaults, panel_)) {
    setObjectName(kObjectName);
    // Leaves the window's unpainted area see-through, so the shadow blends with whatever lies
    // behind it.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(windowSize(kPanelHeight));
    name_->setFont(CorvelTypography::display(17, QFont::DemiBold));
    // Read in the order they are shown: the title, the name, the subtitle and the badge, then the
    // buttons.
    name_->stackUnder(content_->subtitle());
    brand_->stackUnder(content_->startButton());

    panel_->setGeometry(kShadowPadding, kShadowPadding, kPanelWidth, kPanelHeight);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(5);
    texts->addWidget(content_->title());
    texts->addWidget(name_);
    texts->addWidget(content_->subtitle());
    header_->setContentsMargins(0, 0, 0, 0);
    header_->setSpacing(12);
    header_->addWidget(content_->appIcon(), 0, Qt::AlignTop);
    header_->addLayout(texts, 1);
    header_->addWidget(brand_, 0, Qt::AlignTop);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    buttons->addWidget(content_->startButton());
    buttons->addWidget(content_->notNowButton());
    buttons->addStretch(1);
    buttons->addWidget(content_->moreButton());

    column_ = new QVBoxLayout(panel_);
    QVBoxLayout* column = column_;
    column->setContentsMargins(16, 18, 16, 14);
    column->setSpacing(14);
    column->addLayout(header_);
    // Takes up the spare height, so the buttons stay at the bottom when the texts are short.
    column->addStretch(1);
    column->addLayout(buttons);

    // Calling an empty std::function throws, so a callback the owner left unset is skipped.
    auto call = [](const std::function<void()>& callback) {
        if (callback) {
            callback();
        }
    };
    connect(content_, &MeetingPromptContent::startRequested, this,
            [this, call] { call(callbacks_.onStartRecording); });
    connect(content_, &MeetingPromptContent::notNowRequested, this,
            [this, call] { call(callbacks_.onNotNow); });
    connect(content_, &MeetingPromptContent::disableAppRequested, this,
            [this, call] { call(callbacks_.onDisableApp); });
    // Qt treats the main Return key and the keypad's Enter as different keys, so each needs its
    // own shortcut.
    auto* start = new QShortcut(QKeySequence(Qt::Key_Return), this);
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Enter), this);
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The keys click the buttons instead of running the callbacks, so keyboard and mouse take one
    // path and a disabled button ignores both.
    connect(start, &QShortcut::activated, content_->startButton(), &QAbstractButton::click);
    connect(enter, &QShortcut::activated, content_->startButton(), &QAbstractButton::click);
    connect(cancel, &QShortcut::activated, content_->notNowButton(), &QAbstractButton::click);

    connect(&promptModel_, &MeetingDetectionPromptModel::activePromptChanged, this,
            &MeetingDetectionPromptWindow::followPrompt);
    followAppLanguage(defaults_, this, [this] { retranslate(); });
    retranslate();
    // The signal tells of later changes only; a prompt that is already active is picked up here.
    followPrompt();
    // Comes after the texts are set, because the target position depends on the window's size,
    // which fitPanel() may have changed.
    place();
}

MeetingDetectionPromptWindow::~MeetingDetectionPromptWindow() = default;

MeetingDetectionAppIcon* MeetingDetectionPromptWindow::appIcon() const {
    return content_->appIcon();
}

QLabel* MeetingDetectionPromptWindow::titleLabel() const {
    return content_->title();
}

QLabel* MeetingDetectionPromptWindow::subtitleLabel() const {
    return content_->subtitle();
}

CorvelButton* MeetingDetectionPromptWindow::startButton() const {
    return content_->startButton();
}

CorvelButton* MeetingDetectionPromptWindow::notNowButton() const {
    return content_->notNowButton();
}

CorvelSymbolButton* MeetingDetectionPromptWindow::moreButton() const {
    return content_->moreButton();
}

QMenu* MeetingDetectionPromptWindow::moreMenu() const {
    return content_->moreMenu();
}

QAction* MeetingDetectionPromptWindow::disableAppAction() const {
    return content_->disableAppAction();
}

// Also runs when the prompt goes away: the panel is hidden, the content receives the empty prompt,
// and the repaint clears the frame and shadow.
void MeetingDetectionPromptWindow::followPrompt() {
    panel_->setVisible(promptModel_.activePrompt().has_value());
    content_->setPrompt(promptModel_.activePrompt());
    // The name line and the panel's height depend on the prompt as well as on the language, so a
    // new prompt needs the whole pass.
    retranslate();
    update();
}

void MeetingDetectionPromptWindow::retranslate() {
    setWindowTitle(
        LocalizationSupport::localizedString(QStringLiteral("meeting_detection_prompt_title"), defaults_));
    // The content's texts are renewed before fitPanel() measures how high they wrap.
    content_->retranslate();
    const auto& prompt = content_->prompt();
    const QString appName = prompt ? prompt->app.displayName : QString();
    // One line: a long name is shortened, never wrapped into the subtitle's room.
    const int nameWidth = kPanelWidth - 2 * 16 - kAppIconSize - 2 * 12 - brand_->sizeHint().width();
    // The name gets what the panel's width leaves after the 16-pixel margins, the icon, the badge
    // and the two 12-pixel gaps beside it.
    name_->setText(QFontMetrics(name_->font()).elidedText(appName, Qt::ElideRight, nameWidth));
    // The full name stays available here and to assistive technology when the label shows it
    // shortened.
    name_->setToolTip(appName);
    name_->setAccessibleName(appName);
    brand_->retranslate();
    fitPanel();
}

int MeetingDetectionPromptWindow::panelHeight() const {
    return panel_->height();
}

void MeetingDetectionPromptWindow::fitPanel() {
    // The usual panel holds a two-line subtitle; a longer one makes the panel taller instead of being
    // cut, and the window grows with it, keeping its top edge where it was placed.
    column_->activate();
    // kPanelHeight is the lower bound, so the panel returns to its usual height when a long
    // subtitle gives way to a short one.
    const int height = std::max(kPanelHeight, column_->totalHeightForWidth(kPanelWidth));
    // An unchanged height keeps the cached shadow and spares a resize.
    if (height == panel_->height()) {
        return;
    }
    panel_->setGeometry(kShadowPadding, kShadowPadding, kPanelWidth, height);
    setFixedSize(windowSize(height));
    // The cached shadow was drawn for the old height, and shadow() looks only for a null image or
    // another ratio, so it has to be dropped here.
    shadow_ = QPixmap();
    update();
}

std::optional<QPoint> MeetingDetectionPromptWindow::targetPosition() const {
    // windowHandle() is null until the native window exists; the choice then rests on the primary
    // screen and the list of screens.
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
    // Placed again because the native window exists by now and its own screen can take part in the
    // choice, which may not have been so in the constructor.
    place();
}

void MeetingDetectionPromptWindow::mousePressEvent(QMouseEvent* event) {
    // Presses on the panel's controls never get here; the background moves the window.
    if (event->button() == Qt::LeftButton && windowHandle() != nullptr && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    // Reached for other buttons, and where the platform cannot start a system move.
    QWidget::mousePressEvent(event);
}

// Returns a reference to the cached image, rebuilding it first if it was dropped or if the window
// now has another pixel ratio, for which the old image would have the wrong resolution.
const QPixmap& MeetingDetectionPromptWindow::shadow() {
    const qreal ratio = devicePixelRatioF();
    if (shadow_.isNull() || !qFuzzyCompare(shadowRatio_, ratio)) {
        // The shape lies 8 pixels lower than the panel, so more of the shadow shows below it than
        // above.
        const QRectF shape(kShadowPadding, kShadowPadding + kShadowOffsetY, kPanelWidth, panel_->height());
        shadow_ = QPixmap::fromImage(blurredShape(size(), ratio, shape, kPanelCornerRadius));
        shadow_.setDevicePixelRatio(ratio);
        shadowRatio_ = ratio;
    }
    return shadow_;
}

void MeetingDetectionPromptWindow::paintEvent(QPaintEvent*) {
    // Hiding panel_ does not cover this: the frame and the shadow are painted by the window, so
    // they need their own check.
    if (!promptModel_.activePrompt()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow image also reaches under the panel, so the panel has to be painted after it.
    painter.drawPixmap(0, 0, shadow());
    const QRectF panel(kShadowPadding, kShadowPadding, kPanelWidth, panel_->height());
    RoundedBox{panel, kPanelCornerRadius, CorvelTheme::color(Role::surfaceOverlay, palette()),
               CorvelTheme::color(Role::border, palette()), 1}
        .paint(painter);
}

} // namespace corvel
