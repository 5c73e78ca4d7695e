/*
 * Builds a block of each kind through the private constructor, which sets kind and id, then moves
 * in that kind's payload. Fields the kind does not use stay empty, so equality can compare them
 * all.
 */
#include "assistant/SummaryContentBlock.h"

#include <utility>

namespace corvel {

SummaryContentBlock SummaryContentBlock::paragraph(QString text, QUuid id) {
    SummaryContentBlock block(Kind::Paragraph, id);
    block.text_ = std::move(text);
    return block;
}

SummaryContentBlock SummaryContentBlock::heading(QString text, QUuid id) {
    SummaryContentBlock block(Kind::Heading, id);
    block.text_ = std::move(text);
    return block;
}

SummaryContentBlock SummaryContentBlock::bulletList(QStringList items, QUuid id) {
    SummaryContentBlock block(Kind::BulletList, id);
    block.items_ = std::move(items);
    return block;
}

// Stored in `items_` like a bullet list, so only the kind tells a bullet and an ordered list of
// "a", "b" apart.
SummaryContentBlock SummaryContentBlock::orderedList(QStringList items, QUuid id) {
    SummaryContentBlock block(Kind::OrderedList, id);
    block.items_ = std::move(items);
    return block;
}

SummaryContentBlock SummaryContentBlock::checklist(QList<SummaryChecklistItem> items, QUuid id) {
    SummaryContentBlock block(Kind::Checklist, id);
    block.checklistItems_ = std::move(items);
    return block;
}

// The language is kept as given: an empty string and an absent one make blocks that compare
// unequal.
SummaryContentBlock SummaryContentBlock::codeBlock(std::optional<QString> language, QString text, QUuid id) {
    SummaryContentBlock block(Kind::CodeBlock, id);
    block.language_ = std::move(language);
    block.text_ = std::move(text);
    return block;
}

SummaryContentBlock SummaryContentBlock::blockQuote(QString text, QUuid id) {
    SummaryContentBlock block(Kind::BlockQuote, id);
    block.text_ = std::move(text);
    return block;
}

} // namespace corvel
