#pragma once

#include <QString>
#include <QUuid>

namespace corvel {

// One checkbox line of a summary checklist. Identity is `id`, a fresh random one per parse;
// equality compares the text and the checked state only.
struct SummaryChecklistItem {
    QUuid id;
    QString text;
    bool isChecked = false;

    friend bool operator==(const SummaryChecklistItem& a, const SummaryChecklistItem& b) {
        return a.text == b.text && a.isChecked == b.isChecked;
    }
};

} // namespace corvel

Q_DECLARE_TYPEINFO(corvel::SummaryChecklistItem, Q_RELOCATABLE_TYPE);
