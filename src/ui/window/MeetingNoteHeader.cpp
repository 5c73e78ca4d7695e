/*
 * Shows the selected note's title, details and actions above its page, and sends the user's
 * changes to the notes model or the panel callback. The constructor builds the widgets once;
 * refresh then fills in their texts, enabled states and visibility from the models. Model signals,
 * a mode change and a language change all lead to refresh. The method item decides which note is
 * meant, and both refresh and the actions menu rely on it, so they agree on the note.
 */
#include "ui/window/MeetingNoteHeader.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/MediumDateTimeFormatter.h"
#include "foundation/UserDefaults.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "notices/AppPreferencesModel.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelIconButton.h"
#include "ui/design/CorvelProductIcon.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/SymbolImage.h"
#include "ui/design/ThemeColorBinding.h"
#include "ui/detail/EditableTitleView.h"
#include "ui/detail/MeetingHeaderControl.h"
#include "ui/window/MeetingNoteHeaderText.h"
#include "ui/window/MeetingNotesHomeRowText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvel {

namespace {

// The warning strip under a loaded note's header.
class FinalizationBadge : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The colour is looked up at each paint from the current palette, so a changed palette needs
    // only a repaint.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 9, 9);
        painter.fillPath(shape, CorvelTheme::color(CorvelTheme::Role::warningSurface, palette()));
    }
};

} // namespace

// `notes` and `defaults` are used without a check and must not be null. `preferences` may be null
// and the panel callback may be empty: the toggle then asks for nothing, and without preferences
// it is hidden as well.
MeetingNoteHeader::MeetingNoteHeader(Models models, Mode mode,
                                     std::function<void(bool open)> setAssistantPanelOpen, QWidget* parent)
    : QWidget(parent)
    , models_(models)
    , mode_(mode)
    , setAssistantPanelOpen_(std::move(setAssistantPanelOpen)) {
    setObjectName(QStringLiteral("MeetingNoteHeader"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    // Begins without a note; the refresh at the end of the constructor supplies the id and the
    // title.
    title_ = new EditableTitleView(QString(), QString(), *models_.defaults, this);
    title_->setMotion(models_.motion);
    connect(title_, &EditableTitleView::titleChanged, this,
            [this](const QString& title) { models_.notes->updateSelectedNoteTitle(title); });
    // The column the window places the header in may offer less than the title's height.
    title_->setMinimumHeight(title_->sizeHint().height());
    texts->addWidget(title_);
    metadata_ = new QLabel(this);
    metadata_->setObjectName(QStringLiteral("MeetingNoteMetadataRow"));
    metadata_->setFont(textRoleFont(CorvelTextRole::footnote));
    metadata_->setTextFormat(Qt::PlainText);
    ThemeColorBinding::bind(metadata_, {{QPalette::WindowText, CorvelTheme::Role::textMuted}});
    texts->addWidget(metadata_);
    // A rename that failed is told here, where it was made; the title itself shows the note's
    // title again.
    titleError_ = new QLabel(this);
    titleError_->setObjectName(QStringLiteral("MeetingNoteTitleError"));
    titleError_->setFont(textRoleFont(CorvelTextRole::footnote));
    // By default a QLabel guesses whether its text is markup; plain text shows a message
    // containing angle brackets as it was written.
    titleError_->setTextFormat(Qt::PlainText);
    titleError_->setWordWrap(true);
    ThemeColorBinding::bind(titleError_, {{QPalette::WindowText, CorvelTheme::Role::error}});
    titleError_->hide();
    texts->addWidget(titleError_);
    // The stretch gives the texts all the spare width, while the buttons keep their own.
    row->addLayout(texts, 1);

    auto* controls = new QHBoxLayout();
    controls->setSpacing(8);
    more_ = new CorvelIconButton(CorvelIconButton::symbolGlyph(QStringLiteral("ellipsis")), this);
    more_->setObjectName(QStringLiteral("MeetingNoteMoreActions"));
    connect(more_, &QAbstractButton::clicked, this, [this] { showActions(); });
    controls->addWidget(more_);
    // Starts inactive and unnamed; retranslate sets both from the preference before the
    // constructor ends.
    toggle_ = new MeetingHeaderControl(
        false, QString(),
        [](QPainter& painter, const QRectF& rect, const QColor& color) {
            CorvelProductIcon::paint(painter, rect, CorvelProductIconName::nuvra, color);
        },
        this);
    toggle_->setObjectName(QStringLiteral("MeetingNoteAssistantToggle"));
    toggle_->setMotion(models_.motion);
    connect(toggle_, &QAbstractButton::clicked, this, [this] {
        // Reads the preference when pressed, so a change made elsewhere is not undone.
        if (setAssistantPanelOpen_ && models_.preferences != nullptr) {
            setAssistantPanelOpen_(!models_.preferences->isAssistantPanelOpen());
        }
    });
    // A screen reader toggles the control rather than clicking it: a toggle away from the preference
    // asks for the panel as a click would, and the control shows the preference again until it changes.
    connect(toggle_, &QAbstractButton::toggled, this, [this](bool checked) {
        // The comparison also keeps the header's own updates quiet. When retranslate sets the
        // control to the preference, checked and preference are equal, so no request goes out;
        // only a toggle that departs from the preference does.
        if (setAssistantPanelOpen_ && models_.preferences != nullptr &&
            checked != models_.preferences->isAssistantPanelOpen()) {
            setAssistantPanelOpen_(checked);
            toggle_->setActive(models_.preferences->isAssistantPanelOpen());
        }
    });
    controls->addWidget(toggle_);
    row->addLayout(controls);
    // Keeps the buttons level with the title when the error line makes the text column taller.
    row->setAlignment(controls, Qt::AlignTop);
    outer->addLayout(row);

    badge_ = new FinalizationBadge(this);
    badge_->setObjectName(QStringLiteral("MeetingNoteFinalizationBadge"));
    auto* badgeRow = new QHBoxLayout(badge_);
    badgeRow->setContentsMargins(10, 7, 10, 7);
    badgeRow->setSpacing(6);
    badgeRow->addWidget(
        new CorvelSymbolView(QStringLiteral("icloud.and.arrow.up"), 12, CorvelTheme::Role::warning, badge_));
    badgeText_ = new QLabel(badge_);
    badgeText_->setFont(textRoleFont(CorvelTextRole::badge));
    badgeText_->setTextFormat(Qt::PlainText);
    ThemeColorBinding::bind(badgeText_, {{QPalette::WindowText, CorvelTheme::Role::warning}});
    badgeRow->addWidget(badgeText_, 1);
    outer->addWidget(badge_);

    MeetingNotesViewModel* notes = models_.notes;
    // The list works because these signals share one member function type; a signal with other
    // parameters needs a connect of its own. Each one can alter what item returns or what refresh
    // reads beside it.
    for (auto signal :
         {&MeetingNotesViewModel::selectedDetailChanged, &MeetingNotesViewModel::selectedNoteIDChanged,
          &MeetingNotesViewModel::notesChanged, &MeetingNotesViewModel::isMutatingNoteChanged,
          &MeetingNotesViewModel::scopeChanged, &MeetingNotesViewModel::titleUpdateErrorChanged}) {
        connect(notes, signal, this, &MeetingNoteHeader::refresh);
    }
    if (models_.preferences != nullptr) {
        connect(models_.preferences, &AppPreferencesModel::isAssistantPanelOpenChanged, this,
                &MeetingNoteHeader::refresh);
    }
    // Refreshing is enough for a new language, since refresh sets the translated texts again; no
    // widget has to be rebuilt.
    followAppLanguage(*models_.defaults, this, [this] { refresh(); });
    refresh();
}

// The mode decides where the note comes from and whether the duration, the toggle and the badge
// appear, so a change needs a full refresh. Setting the same mode again does nothing.
void MeetingNoteHeader::setMode(Mode mode) {
    if (mode_ != mode) {
        mode_ = mode;
        refresh();
    }
}

// In detail mode the loaded page decides, and there is no note until it has loaded. The other
// modes take the note selected in the list.
std::optional<MeetingNoteItem> MeetingNoteHeader::item() const {
    if (mode_ == Mode::detail) {
        const std::optional<MeetingNoteDetail>& detail = models_.notes->selectedDetail();
        if (!detail) {
            return std::nullopt;
        }
        // A copy, so the title can be replaced below without touching the model's detail.
        MeetingNoteItem shown = detail->item;
        // A rename reaches the list at once (journaled while offline); the loaded page keeps the title
        // it was loaded with until it is loaded again, so the title comes from the list.
        if (const std::optional<MeetingNoteItem> listed = models_.notes->selectedNote();
            listed && listed->id() == shown.id()) {
            // Reached only when both ids match. If note A is still loaded while B is already
            // selected in the list, A keeps its own title instead of taking B's.
            shown.title = listed->title;
        }
        return shown;
    }
    return models_.notes->selectedNote();
}

void MeetingNoteHeader::retranslate() {
    const UserDefaults& defaults = *models_.defaults;
    const QString more =
        LocalizationSupport::localizedString(QStringLiteral("meeting_notes_more_actions"), defaults);
    more_->setToolTip(more);
    more_->setAccessibleName(more);
    // Without preferences the panel counts as closed. The text chosen next names what a press will
    // do: "close" while the panel is open, "open" while it is closed.
    const bool open = models_.preferences != nullptr && models_.preferences->isAssistantPanelOpen();
    const QString toggle = LocalizationSupport::localizedString(
        open ? QStringLiteral("nuvra_close_panel") : QStringLiteral("nuvra_open_panel"), defaults);
    toggle_->setAccessibilityLabel(toggle);
    // The panel's own close button is "Close Nuvra" too: the toggle is named by what it opens and closes,
    // and a reader hears whether it is open from its checked state.
    toggle_->setAccessibleName(
        LocalizationSupport::localizedString(QStringLiteral("assistant_sidecar_title"), defaults));
    toggle_->setActive(open);
}

// Works out everything from the models at the time of the call, so it may run after any signal and
// in any order.
void MeetingNoteHeader::refresh() {
    retranslate();
    const std::optional<MeetingNoteItem> shown = item();
    const bool mutating = models_.notes->isMutatingNote();
    // The editor keys an edit to the note it began on: another note ends it without saving.
    title_->setNote(shown ? shown->id() : QString(), shown ? shown->title : QString());
    // While a change to a note is running, the title and the actions are locked;
    // isMutatingNoteChanged brings the header back here to unlock them.
    title_->setEnabled(!mutating);
    more_->setEnabled(!mutating && shown.has_value());
    // Without preferences there is no state to show or to reverse, so the toggle is hidden in
    // every mode.
    toggle_->setVisible(mode_ != Mode::fallback && models_.preferences != nullptr);

    QStringList parts;
    if (shown) {
        // The fallback mode leaves the duration out even when the note has one.
        const std::optional<double> duration = mode_ == Mode::fallback ? std::nullopt : shown->duration;
        parts = MeetingNoteHeaderText::metadataParts(shown->displayDate, duration, MediumDateTimeFormatter(),
                                                     *models_.defaults);
    }
    // The same parts are joined twice: "A" and "B" are shown as "A   B" but given to a screen
    // reader as "A, B", where the comma separates them.
    metadata_->setText(parts.join(QStringLiteral("   ")));
    metadata_->setAccessibleName(parts.join(QStringLiteral(", ")));
    const std::optional<QString>& titleError = models_.notes->titleUpdateError();
    titleError_->setText(titleError.value_or(QString()));
    titleError_->setAccessibleName(titleError.value_or(QString()));
    // An error is shown only beside a note; with none shown, the line stays hidden even if the
    // model still holds a message.
    titleError_->setVisible(titleError.has_value() && shown.has_value());

    // Stays empty outside detail mode, before the note has loaded and for a note without
    // transcript metadata; in these cases there is no badge.
    std::optional<TranscriptFinalizationStatus> status;
    if (mode_ == Mode::detail) {
        if (const std::optional<MeetingNoteDetail>& detail = models_.notes->selectedDetail();
            detail && detail->transcriptMetadata) {
            status = detail->transcriptMetadata->finalizationStatus;
        }
    }
    // The status is tested for presence before it is read. When this is false, the title lookup
    // below is skipped too, so it does not read an empty status.
    const bool showsBadge = status && *status != TranscriptFinalizationStatus::complete;
    badge_->setVisible(showsBadge);
    badgeText_->setText(
        showsBadge ? MeetingNoteHeaderText::finalizationStatusTitle(*status, *models_.defaults) : QString());
}

// The menu deletes itself on closing and the guarded pointer then turns null, so the result is
// null again once the menu is gone.
QMenu* MeetingNoteHeader::openMenu() const {
    return menu_.data();
}

// Returns null when there is no note or a change is running. The button is disabled in the same
// cases, but the test is repeated here because the method can also be called without it.
QMenu* MeetingNoteHeader::showActions() {
    const std::optional<MeetingNoteItem> shown = item();
    if (!shown || models_.notes->isMutatingNote()) {
        return nullptr;
    }
    // Closes a menu that is still open, so that two are not up at once; menu_ is pointed at the
    // new one below.
    if (QMenu* const previous = menu_.data(); previous != nullptr) {
        previous->close();
    }
    auto* menu = new QMenu(this); // deleted when it closes
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("MeetingNoteHeaderActions"));
    MeetingNotesViewModel* notes = models_.notes;
    // Each entry captures this copy, so it acts on the note the menu was opened for even if the
    // selection changes while the menu is up.
    const MeetingNoteItem note = *shown;
    using Kind = MeetingNotesRowAction::Kind;
    for (const MeetingNotesRowAction& action :
         MeetingNotesHomeRowText::rowActions(notes->scope(), note.workspaceID.has_value())) {
        if (action.kind == Kind::divider) {
            menu->addSeparator();
            continue;
        }
        QAction* entry = menu->addAction(LocalizationSupport::localizedString(action.key, *models_.defaults));
        // The untranslated key serves as the name, so an entry can be found whatever the app
        // language is.
        entry->setObjectName(action.key);
        // Drawn for the current pixel ratio and text colour. As the menu is built anew each time,
        // a changed theme shows at the next opening.
        entry->setIcon(QIcon(
            SymbolImage::pixmap(action.symbol, {16, 16}, devicePixelRatioF(), palette().text().color())));
        const Kind kind = action.kind;
        connect(entry, &QAction::triggered, this, [notes, note, kind] {
            switch (kind) {
            case Kind::archive:
                notes->requestArchive(note);
                break;
            case Kind::restore:
                notes->requestUnarchive(note);
                break;
            case Kind::remove:
                notes->requestDelete(note);
                break;
            // Dividers were added as separators above and have no entry to trigger; the case only
            // completes the switch.
            case Kind::divider:
                break;
            }
        });
    }
    menu_ = menu;
    // Opens at the button's lower left corner: for a button 28 high, the point (0, 28) is mapped
    // to the screen. popup does not wait for a choice, so the caller gets the menu while it is
    // still open.
    menu->popup(more_->mapToGlobal(QPoint(0, more_->height())));
    return menu;
}

} // namespace corvel
