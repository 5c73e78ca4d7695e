/*
 * Drives the page that asks for an update and reads back its version line, its two buttons and its
 * layout. The fixture lends a page an updater with a fake backend, an opener that only records,
 * and defaults that hold the language. A test changes that shared state, acts on the page, then
 * looks at the page or at what the recorders took in. Pages and updaters keep using the fixture's
 * members after they are built, so they are made as locals of a test and are gone before the
 * fixture is.
 */
#include "DesignTestSupport.h"
#include "FakeUpdaterBackend.h"

#include "ui/design/CorvelBodyText.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/shared/UpdateRequiredView.h"

#include "foundation/UserDefaults.h"
#include "notices/AppUpdater.h"
#include "platform/ExternalURLOpener.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QTest>

#include <memory>

using namespace corvel;
using corvel::test::FakeUpdaterBackend;
using corvel::test::Host;
using corvel::test::near;

namespace {

// Fixes the language before a page reads it, so the English texts expected below do not hang on
// the machine's own language.
class EnglishDefaults : public UserDefaults {
public:
    EnglishDefaults() { setString(QStringLiteral("appLanguage"), QStringLiteral("en")); }
};

class RecordingOpener : public ExternalURLOpener {
public:
    // Reports success without opening anything, so a click in a test never starts a browser and
    // the address can be read from the list.
    bool open(const QUrl& url) override {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

// With these entries the updater can offer its install button; the test that passes an empty map
// instead expects none.
const QVariantMap kConfigured{
    {QStringLiteral("CorvelUpdateFeedURL"), QStringLiteral("https://updates.example/feed")},
    {QStringLiteral("CorvelUpdatePublicKey"), QStringLiteral("a2V5")}};

class UpdateRequiredViewTest : public ::testing::Test {
protected:
    // Both callbacks capture the fixture and are read late: flipping recording_ after this call
    // changes what the updater sees. A test that needs another configuration passes its own map.
    std::unique_ptr<AppUpdater> makeUpdater(QVariantMap info = kConfigured) {
        AppUpdater::Environment environment;
        environment.infoDictionary = std::move(info);
        environment.clock = &clock_;
        environment.makeBackend = [this](SoftwareUpdaterDelegate&, SoftwareUpdaterUserDriverDelegate&) {
            auto backend = std::make_unique<FakeUpdaterBackend>();
            // The unique_ptr goes to the updater, so this bare pointer is for reading the fake's
            // counters only and is good no longer than that updater lives. A second updater's
            // backend would replace it.
            backend_ = backend.get();
            return backend;
        };
        return std::make_unique<AppUpdater>([this] { return recording_; }, true, 1.0, std::nullopt,
                                            std::move(environment));
    }

    // The page always names 2.3.1 as installed and 2.4 as required. Passing no address leaves the
    // page without a download button; the service address decides which download addresses may be
    // opened.
    std::unique_ptr<UpdateRequiredView>
    makePage(AppUpdater& updater, std::optional<QUrl> url,
             const QUrl& service = QUrl(QStringLiteral("https://api.example"))) {
        UpdateRequirement requirement{UpdateRequirementSource::refused,
                                      AppVersion::parse(QStringLiteral("2.4"))};
        return std::make_unique<UpdateRequiredView>(requirement, AppVersion::parse(QStringLiteral("2.3.1")),
                                                    std::move(url), updater, opener_, service, english_);
    }

    ManualClock clock_;
    bool recording_ = false;
    FakeUpdaterBackend* backend_ = nullptr;
    RecordingOpener opener_;
    EnglishDefaults english_;
};

} // namespace

TEST_F(UpdateRequiredViewTest, TheVersionLineNamesWhatIsKnownAsWritten) {
    struct Case {
        const char* current;
        const char* minimum;
        std::optional<QString> line;
    };
    const QList<Case> cases{
        {nullptr, nullptr, std::nullopt},
        {nullptr, "2.4", QStringLiteral("Required version 2.4")},
        {"2.3.1", nullptr, QStringLiteral("Installed version 2.3.1")},
        {"2.3.1", "2.4", QStringLiteral("Installed version 2.3.1 \u00B7 Required version 2.4")},
        // The raw text, not one rebuilt from the numbers.
        {"2.03", "2.10.0", QStringLiteral("Installed version 2.03 \u00B7 Required version 2.10.0")},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.line.value_or(QStringLiteral("none")).toStdString());
        // A null entry stands for a version nobody knows. It takes its half of the line and the
        // separating dot with it, and with both unknown there is no line at all, which is not the
        // same as an empty one.
        const auto version = [](const char* text) {
            return text == nullptr ? std::nullopt : AppVersion::parse(QString::fromLatin1(text));
        };
        const UpdateRequirement requirement{UpdateRequirementSource::advertised, version(item.minimum)};
        // The row with 2.03 is the telling one: put together again from its numbers it would read
        // 2.3.
        EXPECT_EQ(UpdateRequiredView::versionLine(version(item.current), requirement, english_), item.line);
    }
    // A separate set of defaults, so english_ stays as it is. The empty requirement has no
    // minimum, which is why only the installed half is written.
    UserDefaults indonesian;
    indonesian.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    EXPECT_EQ(UpdateRequiredView::versionLine(AppVersion::parse(QStringLiteral("1.0")), {}, indonesian),
              QStringLiteral("Versi terpasang 1.0"));
}

TEST_F(UpdateRequiredViewTest, InstallShowsWhenTheUpdaterCanCheckAndAsksAgainAtTheClick) {
    const auto updater = makeUpdater();
    const auto page = makePage(*updater, QUrl(QStringLiteral("https://corvel.example/download")));
    page->resize(700, 600);
    page->show();
    // Lets the layout run, so that the button has its final place and size before the mouse click
    // at (5, 5) is aimed at it.
    QCoreApplication::processEvents();
    ASSERT_TRUE(page->installButton()->isVisible());
    EXPECT_EQ(page->installButton()->variant(), CorvelButtonVariant::primary);
    EXPECT_EQ(page->installButton()->text(), QStringLiteral("Install update"));

    // A recording started after the page was drawn: the click does nothing.
    recording_ = true;
    // Nothing told the page that recording_ changed, so its button still shows. The count stays 0
    // only because the click asks the updater again.
    QTest::mouseClick(page->installButton(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(backend_->userChecks, 0);
    recording_ = false;
    // Changing recording_ sends no signal, so the page is told to look again. The count of exactly
    // 1 below also shows that the refused click was not kept and carried out later.
    page->refreshUpdater();
    QTest::mouseClick(page->installButton(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(backend_->userChecks, 1);

    // Drawn again while recording: no button.
    recording_ = true;
    // There is no refreshUpdater() here on purpose: being shown again must be enough for the page
    // to ask the updater.
    page->hide();
    page->show();
    EXPECT_FALSE(page->installButton()->isVisible());

    // With no configuration and no address both buttons go, yet the title and the version line
    // must still tell the person what is wrong.
    const auto unconfigured = makeUpdater(QVariantMap{});
    const auto plain = makePage(*unconfigured, std::nullopt);
    plain->show();
    EXPECT_FALSE(plain->installButton()->isVisible());
    EXPECT_FALSE(plain->downloadButton()->isVisible());
    EXPECT_TRUE(plain->title()->isVisible());
    EXPECT_TRUE(plain->versionLabel()->isVisible());
}

TEST_F(UpdateRequiredViewTest, TheDownloadPageOpensOnlyWhereTheServicePolicyAllows) {
    const auto updater = makeUpdater();
    struct Case {
        QString url;
        QString service;
        bool opens;
    };
    const QList<Case> cases{
        {QStringLiteral("https://corvel.example/download"), QStringLiteral("https://api.example"), true},
        {QStringLiteral("http://127.0.0.1:8080/download"), QStringLiteral("http://127.0.0.1:8080"), true},
        {QStringLiteral("http://corvel.example/download"), QStringLiteral("https://api.example"), false},
        {QStringLiteral("file:///etc/passwd"), QStringLiteral("https://api.example"), false},
        {QStringLiteral("javascript:alert(1)"), QStringLiteral("https://api.example"), false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.url.toStdString());
        // The opener outlives the row's page, so it is emptied first; otherwise an address from an
        // earlier row would be counted here.
        opener_.opened.clear();
        const auto page = makePage(*updater, QUrl(item.url), QUrl(item.service));
        page->show();
        EXPECT_EQ(page->downloadButton()->isVisible(), item.opens);
        // The click is made on a hidden button too. Hiding is not enough for a refused address:
        // the opener must also have received nothing.
        page->downloadButton()->click();
        EXPECT_EQ(opener_.opened, item.opens ? QList<QUrl>{QUrl(item.url)} : QList<QUrl>{});
    }
}

TEST_F(UpdateRequiredViewTest, ThePageFollowsTheLanguageAndTheLookAndHidesItsIcon) {
    const auto updater = makeUpdater();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        Host host(dark);
        auto* page = host.place(
            makePage(*updater, QUrl(QStringLiteral("https://corvel.example/d"))).release(), QSize(580, 280));
        // The point (20, 20) lies near the corner, clear of the centred contents, so it shows the
        // page's own ground.
        EXPECT_TRUE(
            near(host.pixel(page, QPoint(20, 20)), CorvelTheme::color(CorvelTheme::Role::canvas, dark)));
        EXPECT_EQ(page->icon()->color(), CorvelTheme::color(CorvelTheme::Role::accent, dark));
        EXPECT_EQ(page->versionLabel()->palette().color(QPalette::WindowText),
                  CorvelTheme::color(CorvelTheme::Role::textMuted, dark));
        EXPECT_EQ(page->accessibleName(), QStringLiteral("Update required"));
        // The icon does have an accessible object, but one marked invisible, so a screen reader
        // passes over the decoration.
        QAccessibleInterface* icon = QAccessible::queryAccessibleInterface(page->icon());
        ASSERT_NE(icon, nullptr);
        EXPECT_TRUE(icon->state().invisible);
        EXPECT_LE(page->body()->maximumWidth(), 380);
        EXPECT_TRUE(page->versionLabel()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    }
    const auto page = makePage(*updater, QUrl(QStringLiteral("https://corvel.example/d")));
    // The page was built in English before this line. The texts below can only change if the page
    // listens to its defaults while it lives.
    english_.setString(QStringLiteral("appLanguage"), QStringLiteral("id"));
    EXPECT_EQ(page->title()->text(), QStringLiteral("Pembaruan diperlukan"));
    EXPECT_EQ(page->accessibleName(), QStringLiteral("Pembaruan diperlukan"));
    EXPECT_EQ(page->downloadButton()->text(), QStringLiteral("Unduh manual"));
    EXPECT_EQ(page->versionLabel()->text(),
              QStringLiteral("Versi terpasang 2.3.1 \u00B7 Versi yang diperlukan 2.4"));
}

TEST_F(UpdateRequiredViewTest, ThePageShowsItsWholeTextAtEveryWidthTheWindowGives) {
    const auto updater = makeUpdater();
    for (const char* language : {"en", "id"}) {
        english_.setString(QStringLiteral("appLanguage"), QString::fromLatin1(language));
        // The window's smallest and first sizes, and the width of a detail column.
        for (const QSize size : {QSize(994, 620), QSize(1180, 760), QSize(520, 620), QSize(420, 620)}) {
            SCOPED_TRACE(testing::Message() << language << " " << size.width());
            Host host(false);
            auto* page = host.place(
                makePage(*updater, QUrl(QStringLiteral("https://corvel.example/d"))).release(), size);
            // The host is 20 larger each way than the page, so the page is not squeezed below the
            // size under test.
            host.resize(size + QSize(20, 20));
            host.show();
            QCoreApplication::processEvents();
            CorvelBodyText* body = page->body();
            // At 420 wide the body gets 420 - 80 = 340. At 520 there would be 440, so the limit of
            // 380 holds, as it does for the wider sizes.
            EXPECT_EQ(body->width(), std::min(380, size.width() - 80));
            // The body stands centred under the title, not at the page's left edge.
            EXPECT_NEAR(body->geometry().center().x(), page->rect().center().x(), 1);
            // A label shorter than its height for this width would cut its last lines, so both
            // texts are measured at the width they really got.
            EXPECT_GE(body->height(), body->heightForWidth(body->width()));
            EXPECT_GE(page->title()->height(), page->title()->heightForWidth(page->title()->width()));
            // Lines of the body are its role's line spacing apart.
            const QList<qreal> tops = body->lineTops(body->width());
            // Spacing needs two lines to measure, so the body has to wrap even at its full 380.
            ASSERT_GE(tops.size(), 2);
            EXPECT_NEAR(tops[1] - tops[0], QFontMetricsF(body->font()).height() + 4, 1.0);
            // Nothing leaves the page.
            for (QWidget* child : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (child->isVisible()) {
                    EXPECT_TRUE(page->rect().contains(child->geometry())) << child->metaObject()->className();
                }
            }
        }
    }
}
