#pragma once

#include "ui/menubar/MenuContentModels.h"
#include "ui/menubar/MenuContentRules.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QShortcut;

namespace corvel {

class AccountPreflightView;
class CapturePermissionWarning;
class CorvelBrandLockup;
class CorvelStatusPill;
class MeetingDetectedMenuBanner;
class MeetingEndedMenuBanner;
class MenuItemButton;
class MenuRecordButton;
class MenuReconnectingLine;
class RecordingErrorMenuBanner;
class RecordingLevelsView;
class RecordingStopNoticeBanner;
class SignedOutMenu;
class SilenceWarningBanner;
class TransientNoticeBanner;
class UpdateAdvisoryMenuBanner;
class UpdateRequiredMenu;

// The panel behind the tray icon, 292 pixels wide and as tall as its content: the brand and, while
// recording, the running time; then the update-required menu, the signed-out menu or the signed-in
// menu (notice banners, the record button, the account block, warnings, the level meters, processing
// status and the rows to the notes window, settings and quit). Each item is a child widget shown while
// the models say so; each part follows only the models it reads, so a level change repaints the meters
// and a timer second the pill. Space records or stops; Escape asks the host to close the panel.
// Main thread.
class MenuContentView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 292;

    // Throws std::invalid_argument when a required model is missing.
    MenuContentView(MenuContentModels models, MenuContentActions actions, QWidget* parent = nullptr);
    ~MenuContentView() override;

    // The models' values now, as the panel's choices read them.
    MenuState currentState() const;
    MenuKind menuKind() const { return menuKind_; }
    // The signed-in item's widget (its padded container); shown exactly while the item is present.
    QWidget* item(SignedInMenuItem item) const { return items_.at(static_cast<std::size_t>(item)); }
    QString processingStatusText() const;

    // The window actions: the request is left on the models at once, the window opens a turn later.
    void openMeetingNotesWindow(const std::optional<QString>& selectingPath);
    void openLiveMeetingWindow();
    void openSettingsInWorkspace();
    // The record button's action: a start also opens the notes window; a stop opens nothing.
    void performRecordAction();

    // Parts, for the host's focus handling and for tests.
    CorvelStatusPill* statusPill() const { return pill_; }
    UpdateRequiredMenu* updateRequiredMenu() const { return updateMenu_; }
    SignedOutMenu* signedOutMenu() const { return signedOutMenu_; }
    QWidget* signedInMenu() const { return signedInMenu_; }
    MenuRecordButton* recordButton() const { return recordButton_; }
    AccountPreflightView* accountPreflight() const { return preflight_; }
    CapturePermissionWarning* capturePermissionWarning() const { return permissionWarning_; }
    MeetingEndedMenuBanner* meetingEndedBanner() const { return meetingEndedBanner_; }
    SilenceWarningBanner* silenceWarningBanner() const { return silenceBanner_; }
    MeetingDetectedMenuBanner* meetingDetectedBanner() const { return meetingDetectedBanner_; }
    UpdateAdvisoryMenuBanner* updateAdvisoryBanner() const { return advisoryBanner_; }
    RecordingErrorMenuBanner* errorBanner() const { return errorBanner_; }
    TransientNoticeBanner* transientNoticeBanner() const { return transientBanner_; }
    // Null while no stop notice is shown.
    RecordingStopNoticeBanner* stopNoticeBanner() const { return stopBanner_; }
    RecordingLevelsView* levelsView() const { return levelsView_; }
    MenuReconnectingLine* reconnectingLine() const { return reconnectingLine_; }
    MenuItemButton* liveMeetingRow() const { return liveMeetingRow_; }
    MenuItemButton* processingRow() const { return processingRow_; }
    MenuItemButton* notesRow() const { return notesRow_; }
    MenuItemButton* lastNoteRow() const { return lastNoteRow_; }
    MenuItemButton* settingsRow() const { return settingsRow_; }
    MenuItemButton* quitRow() const { return quitRow_; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // Escape: the host hides the panel.
    void closeRequested();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildHeader();
    void buildSignedInMenu();
    QWidget* padded(QWidget* content, int left, int top, int right, int bottom);
    QWidget* section(std::initializer_list<QWidget*> widgets);
    void connectModels();

    // Reads every model again and shows what they say.
    void refresh();
    void retranslate();
    void updatePill();
    void fitHeight();
    // The signed-out menu's reason line: the session's end, else a keychain that keeps no sign-in.
    std::optional<QString> signedOutReason() const;
    void applySignedIn(const MenuState& state);
    void applyBanners(const MenuState& state);
    void applyRecordButton(const MenuState& state);
    void applyPreflight();
    void applyRows(const MenuState& state);
    void applyStopNotice(const MenuState& state);

    void spaceShortcut();
    void scheduleWindowOpening();
    void installUpdate();
    void downloadUpdate();
    void startFromMeetingDetection();
    void stopFromMeetingEndedReminder();
    void startNewRecordingFromStopNotice();
    void dismissStopNotice();
    QString text(const QString& key) const;

    MenuContentModels models_;
    MenuContentActions actions_;
    MenuKind menuKind_ = MenuKind::signedIn;
    // The recording state the record button was last drawn with; its action acts on that.
    bool drawnAsRecording_ = false;

    CorvelBrandLockup* brand_ = nullptr;
    QWidget* pillSlot_ = nullptr;
    CorvelStatusPill* pill_ = nullptr;
    UpdateRequiredMenu* updateMenu_ = nullptr;
    SignedOutMenu* signedOutMenu_ = nullptr;
    QWidget* signedInMenu_ = nullptr;
    std::array<QWidget*, kSignedInMenuItemCount> items_{};

    MeetingEndedMenuBanner* meetingEndedBanner_ = nullptr;
    SilenceWarningBanner* silenceBanner_ = nullptr;
    MeetingDetectedMenuBanner* meetingDetectedBanner_ = nullptr;
    UpdateAdvisoryMenuBanner* advisoryBanner_ = nullptr;
    MenuRecordButton* recordButton_ = nullptr;
    AccountPreflightView* preflight_ = nullptr;
    CapturePermissionWarning* permissionWarning_ = nullptr;
    RecordingErrorMenuBanner* errorBanner_ = nullptr;
    TransientNoticeBanner* transientBanner_ = nullptr;
    QWidget* stopSlot_ = nullptr;
    RecordingStopNoticeBanner* stopBanner_ = nullptr;
    RecordingLevelsView* levelsView_ = nullptr;
    MenuReconnectingLine* reconnectingLine_ = nullptr;
    MenuItemButton* liveMeetingRow_ = nullptr;
    MenuItemButton* processingRow_ = nullptr;
    MenuItemButton* notesRow_ = nullptr;
    MenuItemButton* lastNoteRow_ = nullptr;
    MenuItemButton* settingsRow_ = nullptr;
    MenuItemButton* quitRow_ = nullptr;
    QShortcut* space_ = nullptr;
};

} // namespace corvel
