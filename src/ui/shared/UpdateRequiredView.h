#pragma once

#include "notices/AppVersion.h"
#include "notices/UpdateRequirement.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;

namespace corvel {

class AppUpdater;
class CorvelBodyText;
class CorvelButton;
class CorvelSymbolView;
class ExternalURLOpener;
class UserDefaults;

// The page the notes window shows instead of its content while the service refuses this version: a
// download symbol, a title and an explanation, the running and the minimum version, the app's own
// updater when it can check right now, and the download page. Texts follow the app language; the
// updater's availability is read again whenever the page is shown or the updater changes, and once
// more at the click. Main thread.
class UpdateRequiredView : public QWidget {
    Q_OBJECT

public:
    UpdateRequiredView(const UpdateRequirement& requirement, const std::optional<AppVersion>& currentVersion,
                       const std::optional<QUrl>& updateURL, AppUpdater& appUpdater,
                       ExternalURLOpener& opener, QUrl serviceBaseURL, const UserDefaults& defaults,
                       QWidget* parent = nullptr);

    // The running and the minimum version as the page words them, the running one first, joined by
    // " · "; none when neither is known.
    static std::optional<QString> versionLine(const std::optional<AppVersion>& currentVersion,
                                              const UpdateRequirement& requirement,
                                              const UserDefaults& defaults);

    // Shows or hides the install button as the updater says now.
    void refreshUpdater();

    QLabel* title() const { return title_; }
    CorvelBodyText* body() const { return body_; }
    QLabel* versionLabel() const { return version_; }
    CorvelButton* installButton() const { return install_; }
    CorvelButton* downloadButton() const { return download_; }
    CorvelSymbolView* icon() const { return icon_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();
    void install();
    void openDownloadPage();
    bool mayOpenDownloadPage() const;

    UpdateRequirement requirement_;
    std::optional<AppVersion> currentVersion_;
    std::optional<QUrl> updateURL_;
    AppUpdater& appUpdater_;
    ExternalURLOpener& opener_;
    QUrl serviceBaseURL_;
    const UserDefaults& defaults_;
    CorvelSymbolView* icon_;
    QLabel* title_;
    CorvelBodyText* body_;
    QLabel* version_;
    CorvelButton* install_;
    CorvelButton* download_;
};

} // namespace corvel
