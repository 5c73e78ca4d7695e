/*
 * Stacks a header block above two exchangeable bodies, a skeleton and a text view, and picks
 * between them from the notes model's loading flag. The constructor builds all widgets once,
 * connects two model signals to refresh and then calls it for the first state. refresh derives the
 * header mode, the visible rows and the current body from the model each time, so it can be called
 * at any moment after construction.
 */
#include "ui/window/MeetingNoteLoadingPane.h"

#include "foundation/LocalizationSupport.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "ui/design/CorvelTheme.h"
#include "ui/detail/MeetingDetailTabSwitch.h"
#include "ui/shared/MeetingNoteDetailSkeleton.h"
#include "ui/shared/MeetingNoteTextView.h"
#include "ui/shared/MeetingNotesReadingColumn.h"
#include "ui/window/MeetingNoteHeader.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace corvel {

MeetingNoteLoadingPane::MeetingNoteLoadingPane(Models models,
                                               std::function<void(bool open)> setAssistantPanelOpen,
                                               QWidget* parent)
    : QWidget(parent)
    , models_(models) {
    setObjectName(QStringLiteral("MeetingNoteLoadingPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 14, 0, 14);
    layout->setSpacing(12);
    // Made without a parent; adding it to headerLayout below hands it to headerBlock.
    header_ = new MeetingNoteHeader({models_.notes, models_.preferences, models_.defaults, models_.motion},
                                    MeetingNoteHeader::Mode::loading, std::move(setAssistantPanelOpen));
    auto* headerBlock = new QWidget();
    auto* headerLayout = new QVBoxLayout(headerBlock);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(12);
    headerLayout->addWidget(header_);
    // What the note will offer, shown but not usable until it has loaded: not reachable by pointer,
    // keyboard or the accessibility tree.
    auto* tabs = new MeetingDetailTabSwitch({MeetingNoteDetailTab::Summary, MeetingNoteDetailTab::Transcript},
                                            MeetingNoteDetailTab::Summary, std::nullopt, *models_.defaults);
    // The effect dims the tabs together with their children, and the widget takes ownership of it
    // once it is set.
    auto* greyed = new QGraphicsOpacityEffect(tabs);
    greyed->setOpacity(0.5);
    tabs->setGraphicsEffect(greyed);
    // This attribute also covers the child widgets, but a focus policy belongs to a single widget,
    // so the loop below has to clear it on each descendant as well.
    tabs->setAttribute(Qt::WA_TransparentForMouseEvents);
    tabs->setFocusPolicy(Qt::NoFocus);
    for (QWidget* child : tabs->findChildren<QWidget*>()) {
        child->setFocusPolicy(Qt::NoFocus);
    }
    // The wrapper, not the tab switch itself, is what refresh shows and hides; a hidden widget
    // takes no room in the layout, so the divider moves up.
    tabSwitch_ = new QWidget(headerBlock);
    tabSwitch_->setObjectName(QStringLiteral("MeetingNoteLoadingTabs"));
    auto* tabRow = new QHBoxLayout(tabSwitch_);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->addWidget(tabs);
    tabRow->addStretch(1);
    tabs->setParent(tabSwitch_);
    headerLayout->addWidget(tabSwitch_);
    auto* divider = new QFrame(headerBlock);
    // refresh finds the divider by this name, as no field holds it. Changing the name in one place
    // alone would leave the divider visible while loading.
    divider->setObjectName(QStringLiteral("MeetingNoteFallbackDivider"));
    divider->setFrameShape(QFrame::HLine);
    headerLayout->addWidget(divider);
    layout->addWidget(MeetingNotesReadingColumn::readingColumn(headerBlock, this));

    bodies_ = new QStackedWidget(this);
    skeleton_ = new MeetingNoteDetailSkeleton(*models_.defaults, models_.motion);
    // The skeleton's column must be the first page, because refresh selects it by index 0. The
    // page added is what readingColumn returns, so skeleton_ itself cannot be used to select it.
    bodies_->addWidget(MeetingNotesReadingColumn::readingColumn(skeleton_, bodies_));
    fallback_ = new QWidget(bodies_);
    auto* fallbackLayout = new QVBoxLayout(fallback_);
    fallbackLayout->setContentsMargins(0, 0, 0, 0);
    // Starts with empty inputs; refresh supplies the text when the load has ended.
    text_ = new MeetingNoteTextView(MeetingNoteTextView::Inputs{}, fallback_);
    fallbackLayout->addWidget(text_);
    bodies_->addWidget(fallback_);
    // The body takes what the header leaves: a skeleton taller than a short window is cut at the
    // bottom instead of squeezing the header's texts.
    bodies_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    layout->addWidget(bodies_, 1);

    connect(models_.notes, &MeetingNotesViewModel::isLoadingSelectedContentChanged, this,
            &MeetingNoteLoadingPane::refresh);
    connect(models_.notes, &MeetingNotesViewModel::selectedMarkdownChanged, this,
            &MeetingNoteLoadingPane::refresh);
    refresh();
}

bool MeetingNoteLoadingPane::isShowingFallback() const {
    // Asks the stack instead of the model, so the answer is what refresh last put on screen.
    return bodies_->currentWidget() == fallback_;
}

void MeetingNoteLoadingPane::refresh() {
    const bool loading = models_.notes->isLoadingSelectedContent();
    header_->setMode(loading ? MeetingNoteHeader::Mode::loading : MeetingNoteHeader::Mode::fallback);
    // An empty callback counts as not signed in. It has to be tested before the call, since
    // calling an empty std::function throws.
    tabSwitch_->setVisible(loading && models_.hasAIEnhancement && models_.hasAIEnhancement());
    if (QFrame* const divider = findChild<QFrame*>(QStringLiteral("MeetingNoteFallbackDivider"));
        divider != nullptr) {
        divider->setVisible(!loading);
    }
    // While loading, the hidden text view keeps its earlier inputs. They are replaced below before
    // that page becomes current again, so the old text does not show first.
    if (loading) {
        bodies_->setCurrentIndex(0);
        return;
    }
    MeetingNoteTextView::Inputs inputs;
    // With a detail the note's own page shows it and this pane stays hidden: laying the whole file
    // out here as well would cost the same again for nothing.
    if (!models_.notes->selectedDetail()) {
        inputs.markdown = models_.notes->selectedMarkdown();
    }
    inputs.followsLiveTranscript = true;
    text_->setInputs(inputs);
    // The note's title names the text for screen readers. When the title is empty, or no note has
    // given a name yet, the generic transcript label is used instead.
    if (const std::optional<MeetingNoteItem> note = models_.notes->selectedNote(); note) {
        text_->setAccessibleName(note->title);
    }
    if (text_->accessibleName().isEmpty()) {
        text_->setAccessibleName(LocalizationSupport::localizedString(
            QStringLiteral("meeting_notes_transcript_label"), *models_.defaults));
    }
    bodies_->setCurrentWidget(fallback_);
}

// Fills the whole pane, using the palette current at each paint, so a palette change shows with
// the next repaint.
void MeetingNoteLoadingPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), CorvelTheme::color(CorvelTheme::Role::canvas, palette()));
}

} // namespace corvel
