/*
 * Shows the recommended skill templates for a meeting phase in a modal sheet and saves the chosen
 * ones to the skill store. `selectPhase` records the phase and has `rebuildGrid` replace the
 * cards; a card's callback leads to `add`, which saves the template's draft. The store's change
 * signal rebuilds the grid again, so the cards reflect what the store holds. A failed save ends up
 * in `errorMessage_`, which `refreshError` puts on screen.
 */
#include "ui/assistant/NuvraSkillGallerySheet.h"

#include "prompts/NuvraSkillStore.h"
#include "prompts/NuvraSkillStoreError.h"
#include "prompts/NuvraSkillTemplate.h"
#include "ui/assistant/AssistantPanelServices.h"
#include "ui/assistant/NuvraSkillTemplateCard.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelSymbolButton.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/CorvelTypography.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace corvel {

namespace {

constexpr int kSheetWidth = 680;
constexpr int kSheetHeight = 610;

// A 1 px rule the sheet paints in the border colour.
QWidget* divider(QWidget* parent) {
    // The widget only reserves the space. `paintEvent` finds it by its object name among the
    // sheet's direct children, so the name and the parent both matter.
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("NuvraGalleryDivider"));
    line->setFixedHeight(1);
    return line;
}

// Rethrows the stored exception to get its type back. Handlers are tried in order, so the store's
// own error, which has a localized description, comes before the general one. Anything that is not
// a standard exception gives an empty text.
QString describe(const std::exception_ptr& error, const UserDefaults& defaults) {
    try {
        std::rethrow_exception(error);
    } catch (const NuvraSkillStoreError& failure) {
        return failure.localizedDescription(defaults);
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return {};
    }
}

} // namespace

NuvraSkillGallerySheet::NuvraSkillGallerySheet(NuvraMeetingPhase initialPhase, NuvraSkillStore& skillStore,
                                               const AssistantPanelServices& services, QWidget* parent)
    : QDialog(parent)
    , store_(skillStore)
    , services_(services)
    , phase_(initialPhase) {
    setObjectName(QStringLiteral("NuvraSkillGallerySheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(services.text("nuvra_gallery_title"));
    setFixedSize(kSheetWidth, kSheetHeight);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    buildHeader(root);
    root->addWidget(divider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    // The viewport must not fill itself either, or it would cover the canvas the sheet paints.
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(18);

    auto* picker = new QWidget(content);
    picker->setObjectName(QStringLiteral("NuvraGalleryPhasePicker"));
    picker->setAccessibleName(services.text("nuvra_gallery_phase_label"));
    picker->setMaximumWidth(360);
    auto* pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    // The outer lambda captures by reference because it is only called inside this constructor.
    // The click handler lives on with the button, so it captures `this` and a copy of the phase.
    const auto segment = [&](NuvraMeetingPhase phase) {
        auto* button =
            new CorvelButton(displayName(phase, *services.defaults), CorvelButtonVariant::secondary, picker);
        button->setCompact(true);
        button->setCheckable(true);
        button->setAccessibleName(button->text());
        pickerLayout->addWidget(button, 1);
        connect(button, &CorvelButton::clicked, this, [this, phase] { selectPhase(phase); });
        return button;
    };
    during_ = segment(NuvraMeetingPhase::DuringMeeting);
    after_ = segment(NuvraMeetingPhase::AfterMeeting);
    column->addWidget(picker);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(5);
    heading->addWidget(corvelLabel(services.text("nuvra_gallery_recommended_title"), CorvelTextRole::heading,
                                   content, {.wrap = true}));
    // Left empty here; `selectPhase` fills in the text for the phase at the end of construction.
    subtitle_ = corvelLabel(QString(), CorvelTextRole::meta, content, {.wrap = true});
    heading->addWidget(subtitle_);
    column->addLayout(heading);

    // The row is built once and stays in the layout; `refreshError` only shows or hides it.
    errorRow_ = new QWidget(content);
    errorRow_->setObjectName(QStringLiteral("NuvraGalleryError"));
    auto* errorLayout = new QHBoxLayout(errorRow_);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(6);
    errorLayout->addWidget(new CorvelSymbolView(QStringLiteral("exclamationmark.circle"), 11,
                                                CorvelTheme::Role::error, errorRow_),
                           0, Qt::AlignTop);
    error_ = corvelLabel(QString(), CorvelTextRole::footnote, errorRow_,
                         {.wrap = true, .color = CorvelTheme::Role::error});
    errorLayout->addWidget(error_, 1);
    column->addWidget(errorRow_);

    grid_ = new QWidget(content);
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setContentsMargins(0, 0, 0, 0);
    gridLayout_->setHorizontalSpacing(12);
    gridLayout_->setVerticalSpacing(12);
    // Equal stretch keeps the two columns the same width. With no scroll bar taking room, 680 - 2
    // * 22 - 12 leaves 624, or 312 for each, above the 250 minimum.
    gridLayout_->setColumnStretch(0, 1);
    gridLayout_->setColumnStretch(1, 1);
    gridLayout_->setColumnMinimumWidth(0, 250);
    gridLayout_->setColumnMinimumWidth(1, 250);
    column->addWidget(grid_);
    // Takes the spare height, so a short grid stays at the top instead of spreading out.
    column->addStretch(1);
    scroll->setWidget(content);
    // The scroll area fills what it is given; the sheet's painted canvas shows through instead.
    content->setAutoFillBackground(false);
    root->addWidget(scroll, 1);
    root->addWidget(divider(this));

    // Painted by the sheet, so it follows a change of look.
    footer_ = new QWidget(this);
    QWidget* footer = footer_;
    footer->setObjectName(QStringLiteral("NuvraGalleryFooter"));
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(22, 14, 22, 14);
    footerLayout->addStretch(1);
    auto* done = new CorvelButton(services.text("done"), CorvelButtonVariant::primary, footer);
    done->setObjectName(QStringLiteral("NuvraGalleryDoneButton"));
    done->setAccessibleName(services.text("done"));
    connect(done, &CorvelButton::clicked, this, &QDialog::accept);
    footerLayout->addWidget(done);
    done_ = done;
    root->addWidget(footer);

    // A change made elsewhere while the sheet is open also reaches the cards this way.
    connect(&store_, &NuvraSkillStore::skillsChanged, this, &NuvraSkillGallerySheet::rebuildGrid);
    // Has to come after the segments, the subtitle and the grid layout exist, since it touches all
    // of them. It also makes the first set of cards.
    selectPhase(initialPhase);
    refreshError();
    // Puts the keyboard focus on the closing button instead of the first control in tab order.
    done->setFocus();
}

void NuvraSkillGallerySheet::buildHeader(QVBoxLayout* root) {
    auto* header = new QHBoxLayout;
    header->setContentsMargins(22, 16, 22, 16);
    header->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel* const title =
        corvelLabel(services_.text("nuvra_gallery_title"), CorvelTextRole::pageTitle, this, {.wrap = true});
    title->setFont(CorvelTypography::display(17, QFont::DemiBold));
    texts->addWidget(title);
    texts->addWidget(corvelLabel(services_.text("nuvra_gallery_subtitle"), CorvelTextRole::footnote, this,
                                 {.wrap = true}));
    header->addLayout(texts, 1);
    auto* close = new CorvelSymbolButton(QStringLiteral("xmark"), 12, 24, CorvelTheme::Role::textMuted, this);
    close->setObjectName(QStringLiteral("NuvraGalleryCloseButton"));
    close->setAccessibleName(services_.text("close"));
    close->setToolTip(services_.text("close"));
    close->setFocusPolicy(Qt::StrongFocus);
    // Closes with the rejected result, while the done button accepts. Skills are saved as they are
    // added, so neither way of closing takes one back here.
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    root->addLayout(header);
}

void NuvraSkillGallerySheet::keyPressEvent(QKeyEvent* event) {
    // The Enter key of the number pad carries the keypad modifier, so that one is ignored; with
    // Shift, Ctrl or another modifier the key is left to `QDialog`.
    const bool plain = (event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier)) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Goes through the button, so the keyboard and the mouse share one path to `accept`. Other
        // keys, Escape among them, keep the dialog's usual handling.
        done_->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Order matters: the canvas covers everything first, then the footer's surface and the rules are
// laid on it. Child widgets paint after their parent, so their contents appear on top. The colours
// are looked up at each paint and so follow the palette.
void NuvraSkillGallerySheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), CorvelTheme::color(CorvelTheme::Role::canvas, palette()));
    const QRect footer = footer_->geometry();
    painter.fillRect(footer, CorvelTheme::color(CorvelTheme::Role::surfaceRaised, palette()));
    painter.fillRect(QRect(footer.left(), footer.top(), footer.width(), 1),
                     CorvelTheme::color(CorvelTheme::Role::border, palette()));
    for (const QWidget* line :
         findChildren<QWidget*>(QStringLiteral("NuvraGalleryDivider"), Qt::FindDirectChildrenOnly)) {
        painter.fillRect(line->geometry(), CorvelTheme::color(CorvelTheme::Role::border, palette()));
    }
}

void NuvraSkillGallerySheet::selectPhase(NuvraMeetingPhase phase) {
    phase_ = phase;
    for (const auto& [button, shown] : {std::pair{during_, NuvraMeetingPhase::DuringMeeting},
                                        std::pair{after_, NuvraMeetingPhase::AfterMeeting}}) {
        auto* segment = static_cast<CorvelButton*>(button);
        // Qt by default toggles a checkable button when it is clicked, so a click on the current
        // segment would clear it. Setting both segments from the phase puts that right.
        segment->setChecked(phase == shown);
        segment->setVariant(phase == shown ? CorvelButtonVariant::primary : CorvelButtonVariant::secondary);
    }
    subtitle_->setText(services_.text(phase == NuvraMeetingPhase::AfterMeeting
                                          ? "nuvra_gallery_recommended_after_subtitle"
                                          : "nuvra_gallery_recommended_during_subtitle"));
    // Runs even when the phase is unchanged, so each call leaves a new set of cards.
    rebuildGrid();
}

QAbstractButton* NuvraSkillGallerySheet::phaseButton(NuvraMeetingPhase phase) const {
    return phase == NuvraMeetingPhase::DuringMeeting ? during_ : after_;
}

void NuvraSkillGallerySheet::rebuildGrid() {
    // `takeAt` hands the layout item to the caller, and an item does not own its widget, so both
    // are deleted. The widget goes first because it is reached through the item.
    while (QLayoutItem* item = gridLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<NuvraSkillTemplate> templates = NuvraSkillTemplate::recommended(phase_, *services_.defaults);
    int index = 0;
    for (const NuvraSkillTemplate& skillTemplate : templates) {
        // The callback is kept by the card, beyond this loop, so it holds its own copy of the id.
        const QString id = skillTemplate.id;
        auto* card = new NuvraSkillTemplateCard(
            skillTemplate, store_.contains(id), [this, id] { add(id); }, services_, grid_);
        // Fills the grid row by row, two to a row: index 3 lands in row 1, column 1.
        gridLayout_->addWidget(card, index / 2, index % 2);
        ++index;
    }
}

QList<NuvraSkillTemplateCard*> NuvraSkillGallerySheet::cards() const {
    // Reads the cards from the widget tree, so no separate list has to be kept in step with
    // `rebuildGrid`.
    return grid_->findChildren<NuvraSkillTemplateCard*>(Qt::FindDirectChildrenOnly);
}

NuvraSkillTemplateCard* NuvraSkillGallerySheet::card(const QString& templateID) const {
    for (NuvraSkillTemplateCard* card : cards()) {
        if (card->templateID() == templateID) {
            return card;
        }
    }
    return nullptr;
}

// Looks the id up in the whole catalog, not just the recommendations for the current phase. An id
// the store already holds, or one the catalog lacks, changes nothing, and an earlier error stays
// as it was.
void NuvraSkillGallerySheet::add(const QString& templateID) {
    if (store_.contains(templateID)) {
        return;
    }
    for (const NuvraSkillTemplate& skillTemplate : NuvraSkillTemplate::catalog(*services_.defaults)) {
        if (skillTemplate.id != templateID) {
            continue;
        }
        try {
            store_.save(skillTemplate.draft);
            // Reached only when `save` did not throw, so a success clears the message of an
            // earlier failure.
            errorMessage_.reset();
        } catch (...) {
            errorMessage_ = describe(std::current_exception(), *services_.defaults);
        }
        refreshError();
        return;
    }
}

void NuvraSkillGallerySheet::refreshError() {
    // Visibility depends on whether a message is set, not on its text.
    errorRow_->setVisible(errorMessage_.has_value());
    error_->setText(errorMessage_.value_or(QString()));
}

} // namespace corvel
