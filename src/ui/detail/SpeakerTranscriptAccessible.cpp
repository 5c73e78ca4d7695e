/*
 * Presents the transcript table to assistive technology as a list. A factory hands Qt the list
 * interface, which makes row items and time buttons when asked and keeps their ids in two maps
 * keyed by row. Lookups by index, position or focus end in rowItem or timeButton, which check the
 * table's present state before using a kept interface.
 */
#include "ui/detail/SpeakerTranscriptAccessible.h"

#include "ui/detail/SpeakerTranscriptTable.h"
#include "ui/detail/SpeakerTurnAccessible.h"
#include "ui/detail/SpeakerTurnTimeAccessible.h"

#include <mutex>

namespace corvel {

namespace {

QAccessibleInterface* transcriptFactory(const QString& className, QObject* object) {
    // The downcast below relies on this name check. Returning null for other classes lets Qt go on
    // to its other factories.
    if (className == QLatin1String("corvel::SpeakerTranscriptTable") && object != nullptr &&
        object->isWidgetType()) {
        return new SpeakerTranscriptAccessible(static_cast<SpeakerTranscriptTable*>(object));
    }
    return nullptr;
}

// The interface kept under `row`, made with `make` the first time.
template <typename Make>
QAccessibleInterface* kept(std::map<int, QAccessible::Id>& interfaces, int row, Make make) {
    if (const auto found = interfaces.find(row); found != interfaces.end()) {
        return QAccessible::accessibleInterface(found->second);
    }
    QAccessibleInterface* const made = make();
    // Registering puts the interface in Qt's own cache, which then owns it. The map holds just the
    // id, and later calls look the pointer up through it.
    interfaces.emplace(row, QAccessible::registerAccessibleInterface(made));
    return made;
}

} // namespace

SpeakerTranscriptAccessible::SpeakerTranscriptAccessible(SpeakerTranscriptTable* table)
    : QAccessibleWidget(table, QAccessible::List) {}

SpeakerTranscriptAccessible::~SpeakerTranscriptAccessible() {
    // Qt's cache owns the registered children, so they are deleted by id here and not through
    // pointers.
    for (const auto& [row, id] : items_) {
        QAccessible::deleteAccessibleInterface(id);
    }
    for (const auto& [row, id] : buttons_) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

void SpeakerTranscriptAccessible::install() {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(&transcriptFactory); });
}

SpeakerTranscriptTable* SpeakerTranscriptAccessible::table() const {
    return static_cast<SpeakerTranscriptTable*>(widget());
}

int SpeakerTranscriptAccessible::childCount() const {
    return table()->accessibleRowCount();
}

QAccessibleInterface* SpeakerTranscriptAccessible::child(int index) const {
    return rowItem(index);
}

int SpeakerTranscriptAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // A time button fails the cast and gives -1, as does a kept item whose row now lies past the
    // end of a shortened list.
    if (const auto* item = dynamic_cast<const SpeakerTurnAccessible*>(child);
        item != nullptr && item->row() < childCount()) {
        return item->row();
    }
    return -1;
}

QAccessibleInterface* SpeakerTranscriptAccessible::childAt(int x, int y) const {
    SpeakerTranscriptTable* const transcript = table();
    // Assistive technology passes screen coordinates. The rectangle test is needed because rowAt
    // looks at the height alone and would accept a point beside the table.
    const QPoint point = transcript->viewport()->mapFromGlobal(QPoint(x, y));
    const int row = transcript->rowAt(point.y());
    return row >= 0 && transcript->viewport()->rect().contains(point) ? rowItem(row) : nullptr;
}

QAccessibleInterface* SpeakerTranscriptAccessible::focusChild() const {
    return focusedRowInterface();
}

QAccessibleInterface* SpeakerTranscriptAccessible::rowItem(int row) const {
    if (row < 0 || row >= childCount()) {
        return nullptr;
    }
    SpeakerTranscriptTable* const transcript = table();
    return kept(items_, row, [transcript, row] { return new SpeakerTurnAccessible(transcript, row); });
}

QAccessibleInterface* SpeakerTranscriptAccessible::timeButton(int row) const {
    SpeakerTranscriptTable* const transcript = table();
    // Asked on each call, so a button kept from earlier is not handed out once its row has no time
    // to press.
    if (!transcript->hasTimeControl(row)) {
        return nullptr;
    }
    return kept(buttons_, row, [transcript, row] { return new SpeakerTurnTimeAccessible(transcript, row); });
}

QAccessibleInterface* SpeakerTranscriptAccessible::focusedRowInterface() const {
    SpeakerTranscriptTable* const transcript = table();
    const std::optional<int> row = transcript->keyboardRow();
    if (!row) {
        return nullptr;
    }
    if (QAccessibleInterface* const button = timeButton(*row)) {
        return button;
    }
    return rowItem(*row);
}

} // namespace corvel
