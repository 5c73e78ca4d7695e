/*
 * Shows a master switch and two groups of app rows whose switches write to the preferences and
 * follow them back. A show of the card, or the app becoming active, starts lookUpInstalled(). Its
 * answer reaches showFound(), which either keeps the present rows or stores the answers in found_
 * and lets showGroup() build group 0 and, a turn later, group 1. generation_ ties these steps
 * together: once a newer look-up starts, an older answer or a group still waiting for its turn is
 * dropped.
 */
#include "ui/settings/MeetingDetectionSettingsSection.h"

#include "detection/MeetingDetectionCatalog.h"
#include "foundation/AppLanguage.h"
#include "foundation/UserDefaults.h"
#include "notices/AppPreferencesModel.h"
#include "platform/ApplicationActivitySource.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelSwitch.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/settings/SettingsText.h"
#include "ui/shared/MeetingDetectionAppIcon.h"

#include <QCoroTask>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace corvel {

// Builds only the header and the connections. Both group slots start as null and both lists of
// shown ids start empty, so shownBundleIDs() and applyEnabled() can already be called before a
// look-up has answered.
MeetingDetectionSettingsSection::MeetingDetectionSettingsSection(
    AppPreferencesModel& preferences, const UserDefaults& defaults,
    std::shared_ptr<const ApplicationRegistry> registry, ApplicationActivitySource* activity, QWidget* parent)
    : QWidget(parent)
    , preferences_(preferences)
    , defaults_(defaults)
    , registry_(std::move(registry))
    , groups_(kGroupCount, nullptr)
    , shown_(kGroupCount) {
    setObjectName(QStringLiteral("MeetingDetectionSettingsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(5);
    title_ = corvelLabel(QString(), CorvelTextRole::heading, this, {.wrap = true, .inheritColor = true});
    description_ = corvelLabel(QString(), CorvelTextRole::footnote, this, {.wrap = true});
    labels->addWidget(title_);
    labels->addWidget(description_);
    header->addLayout(labels, 1);
    master_ = new CorvelSwitch(this);
    master_->setObjectName(QStringLiteral("MeetingDetectionMasterSwitch"));
    header->addWidget(master_, 0, Qt::AlignTop);
    column->addLayout(header);
    groupsLayout_ = new QVBoxLayout;
    groupsLayout_->setSpacing(18);
    column->addLayout(groupsLayout_);

    connect(master_, &QAbstractButton::toggled, this,
            [this](bool on) { preferences_.setMeetingDetectionEnabled(on); });
    connect(&preferences_, &AppPreferencesModel::meetingDetectionEnabledChanged, this,
            &MeetingDetectionSettingsSection::applyEnabled);
    connect(&preferences_, &AppPreferencesModel::selectedMeetingDetectionAppBundleIDsChanged, this, [this] {
        const QStringList& selected = preferences_.selectedMeetingDetectionAppBundleIDs();
        for (auto it = switches_.cbegin(); it != switches_.cend(); ++it) {
            // The change came from the preferences. With signals on, setChecked() would run the
            // toggled handler from buildRow() and write the same choice back through
            // setMeetingDetectionApp().
            const QSignalBlocker quiet(it.value());
            it.value()->setChecked(selected.contains(it.key()));
        }
    });
    followAppLanguage(defaults_, this, [this] { retranslate(this); });
    if (activity != nullptr) {
        connect(activity, &ApplicationActivitySource::becameActive, this,
                &MeetingDetectionSettingsSection::lookUpInstalled);
    }
    // The groups follow when the card comes on screen, once the desktop has answered.
    retranslate(this);
    // Gives the master switch its first state, since the connection above reports only later
    // changes.
    applyEnabled();
}

MeetingDetectionSettingsSection::~MeetingDetectionSettingsSection() = default;

// Splits the list in one pass and joins the two parts, so the order inside each part is kept. With
// A, B, C, D and only B and D installed, the result is B, D, A, C.
QList<MeetingDetectionApp> MeetingDetectionSettingsSection::orderedApps(
    const QList<MeetingDetectionApp>& apps,
    const std::function<bool(const MeetingDetectionApp&)>& installed) {
    QList<MeetingDetectionApp> first;
    QList<MeetingDetectionApp> rest;
    for (const MeetingDetectionApp& app : apps) {
        (installed(app) ? first : rest).append(app);
    }
    return first + rest;
}

QStringList MeetingDetectionSettingsSection::shownBundleIDs(int group) const {
    // value() gives an empty list for an index outside the groups, where at() would assert.
    return shown_.value(group);
}

// The position in this list is the group index used for groups_ and shown_. Its length must equal
// kGroupCount, because showGroup() reads an entry for each index below that count.
QList<MeetingDetectionSettingsSection::Group> MeetingDetectionSettingsSection::groupsOfTheCatalogue() {
    return {
        {"meeting_detection_apps_title", "meeting_detection_apps_description",
         MeetingDetectionCatalog::meetingApps()},
        {"meeting_detection_browsers_title", "meeting_detection_browsers_description",
         MeetingDetectionCatalog::browserApps()},
    };
}

// With equal sizes, finding each key of `one` in `other` proves that both hold the same ids, so
// one pass is enough. Pictures are compared position by position, so the same pictures in another
// order count as a change.
bool MeetingDetectionSettingsSection::sameAnswers(const QHash<QString, Found>& one,
                                                  const QHash<QString, Found>& other) {
    if (one.size() != other.size()) {
        return false;
    }
    for (auto it = one.cbegin(); it != one.cend(); ++it) {
        const auto match = other.constFind(it.key());
        if (match == other.cend() || match->installed != it->installed ||
            match->pictures.size() != it->pictures.size()) {
            return false;
        }
        for (qsizetype index = 0; index < it->pictures.size(); ++index) {
            const MeetingDetectionApplicationResolver::Picture& mine = it->pictures.at(index);
            const MeetingDetectionApplicationResolver::Picture& theirs = match->pictures.at(index);
            if (mine.themeName != theirs.themeName || mine.image != theirs.image) {
                return false;
            }
        }
    }
    return true;
}

void MeetingDetectionSettingsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. It starts no look-up here.
    if (event->spontaneous()) {
        return;
    }
    lookUpInstalled();
}

void MeetingDetectionSettingsSection::lookUpInstalled() {
    // Each look-up asks the desktop afresh; an older one still running is overtaken.
    const quint64 generation = ++generation_;
    // `this` is the context object, so the callback does not run once the section is destroyed.
    // The generation is captured by value, to be compared with the member when the answer arrives.
    QCoro::connect(MeetingDetectionApplicationResolver::findAll(registry_, MeetingDetectionCatalog::apps()),
                   this, [this, generation](const QList<Found>& found) { showFound(generation, found); });
}

void MeetingDetectionSettingsSection::showFound(quint64 generation, const QList<Found>& found) {
    // If look-up 2 starts before look-up 1 has answered, generation_ is 2 and the answer carrying
    // 1 is dropped, whichever of them arrives first.
    if (generation != generation_) {
        return;
    }
    QHash<QString, Found> answers;
    for (const Found& app : found) {
        answers.insert(app.bundleID, app);
    }
    if (groups_.constFirst() != nullptr && sameAnswers(answers, found_)) {
        // Nothing changed on the desktop: the rows, and the keyboard focus in them, stay.
        Q_EMIT appsShown();
        return;
    }
    // Must be stored before showGroup() runs: buildGroup() and buildRow() read installation and
    // pictures from found_, and the second group does so in a later turn.
    found_ = std::move(answers);
    showGroup(generation, 0);
}

void MeetingDetectionSettingsSection::showGroup(quint64 generation, int index) {
    // Checked again because the call for the next group comes from a timer, and a newer look-up
    // may have started in between.
    if (generation != generation_) {
        return;
    }
    const QList<Group> groups = groupsOfTheCatalogue();
    const Group& group = groups.at(index);
    // buildRow() adds a switch back only for an installed app. Without this removal, an app that
    // is no longer installed would keep an entry pointing at a switch that is deleted with the old
    // box.
    for (const MeetingDetectionApp& app : group.apps) {
        switches_.remove(app.bundleID);
    }
    QWidget* const box = buildGroup(index, group);
    if (QWidget* const old = groups_.at(index); old != nullptr) {
        // replaceWidget() returns the layout item that held the old box and leaves its ownership
        // to the caller. Deleting it frees the item, not the widget.
        delete groupsLayout_->replaceWidget(old, box);
        // Out of the layout, the old box is still a child of the section, so it is hidden at once.
        // deleteLater() waits for the event loop, in case a widget inside the box is still
        // handling an event.
        old->hide();
        old->deleteLater();
    } else {
        groupsLayout_->insertWidget(index, box);
    }
    groups_[index] = box;
    // buildGroup() leaves the translated labels empty and the opacity effect at Qt's default, so
    // the new box needs both calls before it looks right.
    retranslate(box);
    applyEnabled();
    // With two groups, index 0 gives 1 < 2 and schedules group 1; index 1 gives 2 < 2, which is
    // false, so appsShown() follows the last group only.
    if (index + 1 < kGroupCount) {
        // The next group in a turn of its own, so that neither turn holds the event loop for long.
        QTimer::singleShot(0, this, [this, generation, index] { showGroup(generation, index + 1); });
        return;
    }
    Q_EMIT appsShown();
}

QWidget* MeetingDetectionSettingsSection::buildGroup(int index, const Group& group) {
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* title = corvelLabel(QString(), CorvelTextRole::label, box, {.wrap = true, .inheritColor = true});
    // The label carries its localization key as a property. retranslate() finds it by that key, so
    // no pointer to it has to be kept when the group is replaced.
    title->setProperty("textKey", QString::fromLatin1(group.titleKey));
    auto* description = corvelLabel(QString(), CorvelTextRole::footnote, box, {.wrap = true});
    description->setProperty("textKey", QString::fromLatin1(group.descriptionKey));
    column->addWidget(title);
    column->addWidget(description);
    QStringList shown;
    const auto isInstalled = [this](const MeetingDetectionApp& app) {
        return found_.value(app.bundleID).installed;
    };
    for (const MeetingDetectionApp& app : orderedApps(group.apps, isInstalled)) {
        column->addWidget(buildRow(app));
        shown.append(app.bundleID);
    }
    shown_[index] = shown;
    // The box owns the effect, and applyEnabled() later changes only its opacity, which dims the
    // texts, icons and switches of the group together.
    box->setGraphicsEffect(new QGraphicsOpacityEffect(box));
    return box;
}

QWidget* MeetingDetectionSettingsSection::buildRow(const MeetingDetectionApp& app) {
    const Found found = found_.value(app.bundleID);
    // Made without a parent: adding the row to the column in buildGroup() hands it to the group's
    // box.
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(9);
    line->addWidget(
        new MeetingDetectionAppIcon(app, 24, MeetingDetectionApplicationResolver::icon(found), row));
    auto* name = corvelLabel(QString(), CorvelTextRole::control, row, {.wrap = true, .inheritColor = true});
    // Set directly and without a textKey, so retranslate() leaves the app's name as it is.
    name->setText(app.displayName);
    line->addWidget(name, 1);
    if (found.installed) {
        auto* toggle = new CorvelSwitch(row);
        toggle->setObjectName(QStringLiteral("MeetingDetectionAppSwitch-") + app.bundleID);
        toggle->setAccessibleName(app.displayName);
        // The state is set before toggled is connected, so building a row writes no preference.
        // The handler then captures the app by value, because the list that `app` refers to is
        // gone once buildGroup() has finished its loop.
        toggle->setChecked(preferences_.selectedMeetingDetectionAppBundleIDs().contains(app.bundleID));
        connect(toggle, &QAbstractButton::toggled, this,
                [this, app](bool on) { preferences_.setMeetingDetectionApp(app, on); });
        switches_.insert(app.bundleID, toggle);
        line->addWidget(toggle);
    } else {
        auto* note =
            corvelLabel(QString(), CorvelTextRole::caption, row, {.color = CorvelTheme::Role::textMuted});
        note->setProperty("textKey", QStringLiteral("meeting_detection_app_not_installed"));
        line->addWidget(note);
    }
    return row;
}

// `within` sets the reach: the section itself covers the header and the labels of each group built
// so far, a new box only its own labels. findChildren() searches nested widgets too, so the notes
// inside rows are reached.
void MeetingDetectionSettingsSection::retranslate(QWidget* within) {
    if (within == this) {
        title_->setText(SettingsText::localized("meeting_detection_settings_title", defaults_));
        description_->setText(SettingsText::localized("meeting_detection_settings_description", defaults_));
        master_->setAccessibleName(SettingsText::localized("meeting_detection_enabled", defaults_));
    }
    for (QLabel* label : within->findChildren<QLabel*>()) {
        const QString key = label->property("textKey").toString();
        if (!key.isEmpty()) {
            // The temporary from toLatin1() lives until the end of this statement, so the pointer
            // stays valid during the call.
            label->setText(SettingsText::localized(key.toLatin1().constData(), defaults_));
        }
    }
}

void MeetingDetectionSettingsSection::applyEnabled() {
    const bool on = preferences_.meetingDetectionEnabled();
    {
        // The value has just been read from the preferences; with signals on, setting it would
        // call setMeetingDetectionEnabled() again.
        const QSignalBlocker quiet(master_);
        master_->setChecked(on);
    }
    for (QWidget* box : std::as_const(groups_)) {
        // A group that is not built yet has a null slot. showGroup() calls this method again once
        // its box is in place.
        if (box == nullptr) {
            continue;
        }
        box->setEnabled(on);
        if (auto* const effect = qobject_cast<QGraphicsOpacityEffect*>(box->graphicsEffect());
            effect != nullptr) {
            effect->setOpacity(on ? 1.0 : kDimmedOpacity);
        }
    }
}

} // namespace corvel
