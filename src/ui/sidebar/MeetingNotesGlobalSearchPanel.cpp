#include "ui/sidebar/MeetingNotesGlobalSearchPanel.h"

#include "foundation/AppTelemetry.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "meetingnotes/PoolWork.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelOverlayScrollers.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/CorvelTheme.h"
#include "ui/design/KeyboardFocusRing.h"
#include "ui/design/SymbolImage.h"
#include "ui/design/ThemeColorBinding.h"
#include "ui/shared/SettingsCategorySymbol.h"
#include "ui/sidebar/GlobalSearchResultList.h"
#include "ui/sidebar/GlobalSearchResultRow.h"
#include "ui/sidebar/GlobalSearchRules.h"
#include "ui/sidebar/SidebarIconButton.h"

#include <QApplication>
#include <QCoroTask>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace corvel {

namespace {

// The match itself, with everything it reads copied (the lists share their data implicitly).
QCoro::Task<QList<MeetingNoteItem>> matchOnPool(QThreadPool* pool, QString query,
                                                QList<MeetingNoteItem> notes, QHash<QString, QString> indexed,
                                                CancellationToken token) {
    auto job = [query = std::move(query), notes = std::move(notes), indexed = std::move(indexed), token] {
        return GlobalSearchRules::matchingNotes(query, notes, indexed, token);
    };
    co_return co_await PoolWork::run(pool, std::move(job));
}

} // namespace

MeetingNotesGlobalSearchPanel::MeetingNotesGlobalSearchPanel(const UserDefaults& defaults, QThreadPool& pool,
                                                             QWidget* parent)
    : QWidget(parent)
    , defaults_(defaults)
    , pool_(pool)
    , field_(new QLineEdit(this))
    , clear_(new SidebarIconButton(QStringLiteral("xmark.circle.fill"), this))
    , hint_(new QLabel(this))
    , scroll_(new QScrollArea(this))
    , results_(new QWidget)
    , resultsLayout_(new QVBoxLayout(results_)) {
    setObjectName(QStringLiteral("MeetingNotesGlobalSearchPanel"));
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this); // owned by this panel
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* searchRow = new QHBoxLayout; // owned by the panel's layout
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->setSpacing(10);
    // Room for the magnifying glass the panel paints.
    searchRow->addSpacing(15);
    field_->setObjectName(QStringLiteral("globalSearchField"));
    field_->setFrame(false);
    field_->setFont(textRoleFont(CorvelTextRole::lead));
    // The panel paints the field's ground. A palette, not a style sheet: a style sheet would hand the
    // focus ring over the field a palette of its own, in the light look whatever the window shows.
    ThemeColorBinding::bind(field_, {{QPalette::Base, QColor(Qt::transparent)}});
    field_->setPlaceholderText(localized("global_search_placeholder"));
    field_->setAccessibleName(localized("global_search_placeholder"));
    field_->setMinimumHeight(50);
    // The caret alone is too thin to find: the field is ringed while it holds the focus, its text kept
    // clear of the ring.
    field_->setTextMargins(8, 0, 8, 0);
    KeyboardFocusRing::attach(field_, 8, KeyboardFocusRing::Placement::inside,
                              KeyboardFocusRing::Showing::always);
    searchRow->addWidget(field_, 1);
    clear_->setObjectName(QStringLiteral("globalSearchClear"));
    clear_->setLabel(localized("meeting_notes_transcript_search_clear"));
    clear_->setVisible(false);
    searchRow->addWidget(clear_);
    // The window's shortcut, named as this desktop writes it.
    hint_->setText(QKeySequence(Qt::CTRL | Qt::Key_K).toString(QKeySequence::NativeText));
    hint_->setTextFormat(Qt::PlainText);
    hint_->setFont(textRoleFont(CorvelTextRole::fineLabel));
    hint_->setContentsMargins(6, 3, 6, 3);
    hint_->setAccessibleName(hint_->text());
    searchRow->addWidget(hint_);
    layout->addLayout(searchRow);
    auto* divider = new QFrame(this); // owned by this panel
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);
    QScrollArea* const scroll = scroll_;
    scroll->setObjectName(QStringLiteral("globalSearchResults"));
    scroll->setAccessibleName(localized("global_search_meetings"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    corvelUseOverlayScrollers(scroll);
    // The rows sit on the view's own surface. A style sheet here would make every row beneath it
    // polish through the style-sheet engine, which costs more than the rows themselves.
    scroll->viewport()->setAutoFillBackground(false);
    resultsLayout_->setContentsMargins(14, 14, 14, 14);
    resultsLayout_->setSpacing(7);
    scroll->setWidget(results_);            // owned by the scroll area
    results_->setAutoFillBackground(false); // the scroll area turned it on
    layout->addWidget(scroll, 1);
    setFocusProxy(field_);
    field_->installEventFilter(this);

    connect(field_, &QLineEdit::textChanged, this, &MeetingNotesGlobalSearchPanel::queryChanged);
    connect(field_, &QLineEdit::returnPressed, this, &MeetingNotesGlobalSearchPanel::openFirstResult);
    connect(clear_, &QAbstractButton::clicked, field_, &QLineEdit::clear);
    queryChanged(QString());
}

MeetingNotesGlobalSearchPanel::~MeetingNotesGlobalSearchPanel() {
    if (running_) {
        running_->cancel();
    }
}

QString MeetingNotesGlobalSearchPanel::localized(const char* key) const {
    return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults_);
}

void MeetingNotesGlobalSearchPanel::setNotes(const QList<MeetingNoteItem>& notes,
                                             const QHash<QString, QString>& indexedContent) {
    notes_ = notes;
    indexedContent_ = indexedContent;
    startSearch();
}

void MeetingNotesGlobalSearchPanel::queryChanged(const QString& query) {
    clear_->setVisible(!query.isEmpty());
    const bool blank = !text::trimmedNonEmpty(QStringView(query)).has_value();
    // One usage event per stretch of searching that starts from a blank query.
    if (blank) {
        hasTrackedCurrentSearch_ = false;
    } else if (!hasTrackedCurrentSearch_) {
        hasTrackedCurrentSearch_ = true;
        AppTelemetry::shared().record(AppTelemetryEvent::meetingSearchUsed,
                                      {{QStringLiteral("scope"), QStringLiteral("global")}});
    }
    startSearch();
}

void MeetingNotesGlobalSearchPanel::startSearch() {
    if (running_) {
        running_->cancel();
        running_.reset();
    }
    const quint64 generation = ++generation_;
    const QString query = field_->text().trimmed();
    listedSettings_ = query.isEmpty() ? QList<MeetingNotesSettingsSearchResult>{}
                                      : MeetingNotesGlobalSearchIndex::settingsResults(query, defaults_);
    if (query.isEmpty()) {
        for (const SettingsCategory category : availableSettingsCategories()) {
            listedSettings_.append({category});
        }
        showNotes(generation, query, GlobalSearchRules::matchingNotes(query, notes_, {}));
        return;
    }
    running_.emplace();
    QCoro::connect(matchOnPool(&pool_, query, notes_, indexedContent_, running_->token()), this,
                   [this, generation, query](const QList<MeetingNoteItem>& matches) {
                       showNotes(generation, query, matches);
                   });
}

void MeetingNotesGlobalSearchPanel::showNotes(quint64 generation, const QString& query,
                                              const QList<MeetingNoteItem>& notes) {
    // An answer to an older query never shows.
    if (generation != generation_) {
        return;
    }
    running_.reset();
    listedNotes_ = notes;
    answeredQuery_ = query;
    rebuildResults();
    Q_EMIT resultsShown();
    if (openWhenAnswered_ == generation) {
        openWhenAnswered_.reset();
        openFirstResult();
    }
}

QList<QWidget*> MeetingNotesGlobalSearchPanel::takeResults() {
    QList<QWidget*> taken;
    while (QLayoutItem* item = resultsLayout_->takeAt(0)) {
        if (QWidget* const widget = item->widget(); widget != nullptr) {
            taken.append(widget);
        }
        delete item; // a layout item the layout handed back
    }
    rows_.clear();
    return taken;
}

GlobalSearchResultRow* MeetingNotesGlobalSearchPanel::addRow(const QString& symbol, bool accentTile,
                                                             const QString& title, const QString& subtitle,
                                                             const QString& trailingSymbol) {
    auto* row = new GlobalSearchResultRow(symbol, accentTile, title, subtitle, trailingSymbol);
    row->installEventFilter(this);
    rows_.append(row);
    return row;
}

void MeetingNotesGlobalSearchPanel::rebuildResults() {
    // The keys stay on the row at the same place when the results are listed again under them.
    const qsizetype focusedRow =
        rows_.indexOf(qobject_cast<GlobalSearchResultRow*>(QApplication::focusWidget()));
    const QList<QWidget*> old = takeResults();
    const bool blank = answeredQuery_.isEmpty();
    if (!listedNotes_.isEmpty()) {
        const QString section = localized(blank ? "global_search_recent_meetings" : "global_search_meetings");
        resultsLayout_->addWidget(corvelLabel(section.toUpper(), CorvelTextRole::badge, results_));
        auto* list = new GlobalSearchResultList(section, results_);
        for (const MeetingNoteItem& note : listedNotes_) {
            GlobalSearchResultRow* const row =
                addRow(QStringLiteral("doc.text"), false, note.title,
                       GlobalSearchRules::meetingSubtitle(note, defaults_), QStringLiteral("arrow.up.right"));
            connect(row, &QAbstractButton::clicked, this, [this, note] { Q_EMIT noteChosen(note); });
            list->addRow(row);
        }
        resultsLayout_->addWidget(list);
        resultsLayout_->addSpacing(13);
    }
    if (!listedSettings_.isEmpty()) {
        const QString section = localized("settings");
        resultsLayout_->addWidget(corvelLabel(section.toUpper(), CorvelTextRole::badge, results_));
        auto* list = new GlobalSearchResultList(section, results_);
        for (const MeetingNotesSettingsSearchResult& result : listedSettings_) {
            GlobalSearchResultRow* const row =
                addRow(settingsCategorySymbolName(result.category), true,
                       settingsCategoryTitle(result.category, defaults_),
                       settingsCategorySubtitle(result.category, defaults_), QStringLiteral("chevron.right"));
            const SettingsCategory category = result.category;
            connect(row, &QAbstractButton::clicked, this,
                    [this, category] { Q_EMIT settingsChosen(category); });
            list->addRow(row);
        }
        resultsLayout_->addWidget(list);
    }
    if (listedNotes_.isEmpty() && listedSettings_.isEmpty()) {
        resultsLayout_->addSpacing(56);
        for (const auto& [key, role] :
             {std::pair{"global_search_empty_title", CorvelTextRole::heading},
              std::pair{"global_search_empty_subtitle", CorvelTextRole::footnote}}) {
            resultsLayout_->addWidget(
                corvelLabel(localized(key), role, results_,
                            {.wrap = true, .alignment = Qt::AlignCenter, .inheritColor = true}));
        }
    }
    resultsLayout_->addStretch();
    setFixedHeight(GlobalSearchRules::panelHeight(static_cast<int>(listedNotes_.size()),
                                                  static_cast<int>(listedSettings_.size())));
    if (focusedRow >= 0) {
        if (rows_.isEmpty()) {
            field_->setFocus(Qt::OtherFocusReason);
        } else {
            focusRow(static_cast<int>(std::min(focusedRow, rows_.size() - 1)), Qt::TabFocusReason);
        }
    }
    for (QWidget* const widget : old) {
        // Out of sight at once: a nested event loop may hold off the deletion, and the old rows would
        // show through the new ones.
        widget->hide();
        widget->deleteLater();
    }
}

GlobalSearchResultRow* MeetingNotesGlobalSearchPanel::currentRow() const {
    GlobalSearchResultRow* const current = current_.data();
    return current != nullptr && rows_.contains(current) ? current : rows_.value(0, nullptr);
}

void MeetingNotesGlobalSearchPanel::focusRow(int index, Qt::FocusReason reason) {
    GlobalSearchResultRow* const row = rows_.at(index);
    current_ = row;
    row->setFocus(reason);
    scroll_->ensureWidgetVisible(row, 0, 0);
}

bool MeetingNotesGlobalSearchPanel::arrowKey(QObject* watched, const QKeyEvent& key) {
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    const auto at = static_cast<int>(rows_.indexOf(qobject_cast<GlobalSearchResultRow*>(watched)));
    if (watched == field_) {
        // Down leaves the field for the first result; the field keeps every other key.
        if (key.key() == Qt::Key_Down && !rows_.isEmpty()) {
            focusRow(0, Qt::TabFocusReason);
            return true;
        }
        return false;
    }
    if (at < 0) {
        return false;
    }
    switch (key.key()) {
    case Qt::Key_Down:
        if (at + 1 < rows_.size()) {
            focusRow(at + 1, Qt::TabFocusReason);
        }
        return true;
    case Qt::Key_Up:
        if (at > 0) {
            focusRow(at - 1, Qt::BacktabFocusReason);
        } else {
            field_->setFocus(Qt::BacktabFocusReason);
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        rows_.at(at)->click();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // A button would take these as Tab; in a list they lead nowhere.
        return true;
    default:
        return false;
    }
}

bool MeetingNotesGlobalSearchPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && arrowKey(watched, *static_cast<QKeyEvent*>(event))) {
        return true;
    }
    if (event->type() == QEvent::FocusIn) {
        if (auto* row = qobject_cast<GlobalSearchResultRow*>(watched);
            row != nullptr && rows_.contains(row)) {
            current_ = row;
            // Tab reaches a row the list has scrolled partly away as surely as the arrows do: the
            // row and its ring come into view.
            scroll_->ensureWidgetVisible(row, 0, 0);
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool MeetingNotesGlobalSearchPanel::focusNextPrevChild(bool next) {
    // The panel holds the keys while it shows: Tab goes round its own stops and never behind it.
    QList<QWidget*> stops{field_};
    if (clear_->isVisibleTo(this)) {
        stops.append(clear_);
    }
    if (GlobalSearchResultRow* const row = currentRow()) {
        stops.append(row);
    }
    const auto count = static_cast<int>(stops.size());
    const auto at = static_cast<int>(stops.indexOf(QApplication::focusWidget()));
    const int to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    QWidget* const target = stops.at(to);
    if (auto* row = qobject_cast<GlobalSearchResultRow*>(target)) {
        focusRow(static_cast<int>(rows_.indexOf(row)), next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    } else {
        target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    return true;
}

void MeetingNotesGlobalSearchPanel::openFirstResult() {
    const QString query = field_->text().trimmed();
    if (query != answeredQuery_ || running_) {
        // The answer to this query is still on its way: open its first result when it comes.
        openWhenAnswered_ = generation_;
        return;
    }
    if (!listedNotes_.isEmpty()) {
        Q_EMIT noteChosen(listedNotes_.first());
    } else if (!listedSettings_.isEmpty()) {
        Q_EMIT settingsChosen(listedSettings_.first().category);
    }
}

void MeetingNotesGlobalSearchPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT dismissRequested();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MeetingNotesGlobalSearchPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The field takes the focus on the next turn, once the host has placed the panel.
    QTimer::singleShot(0, field_, [field = field_] { field->setFocus(Qt::OtherFocusReason); });
}

void MeetingNotesGlobalSearchPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(path, CorvelTheme::color(CorvelTheme::Role::surface, palette()));
    painter.setPen(QPen(CorvelTheme::color(CorvelTheme::Role::border, palette()), 1));
    painter.drawPath(path);
    SymbolImage::paint(painter, QRectF(16, field_->geometry().center().y() - 7.5, 15, 15),
                       QStringLiteral("magnifyingglass"),
                       CorvelTheme::color(CorvelTheme::Role::textMuted, palette()));
    const QRect hint = hint_->geometry();
    QPainterPath hintPath;
    hintPath.addRoundedRect(QRectF(hint), 5, 5);
    painter.fillPath(hintPath, CorvelTheme::color(CorvelTheme::Role::surfaceRaised, palette()));
}

} // namespace corvel
