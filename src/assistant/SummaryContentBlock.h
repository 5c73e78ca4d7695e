#pragma once

#include "assistant/SummaryChecklistItem.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace corvel {

// One block of parsed summary Markdown. Inline marks stay in the texts. Identity is `id`, a fresh
// random one per parse; equality compares the kind and the kind's payload, never the ids, so two
// parses of one text compare equal. A plain value; any thread.
class SummaryContentBlock {
public:
    enum class Kind { Paragraph, Heading, BulletList, OrderedList, Checklist, CodeBlock, BlockQuote };

    static SummaryContentBlock paragraph(QString text, QUuid id = QUuid::createUuid());
    static SummaryContentBlock heading(QString text, QUuid id = QUuid::createUuid());
    static SummaryContentBlock bulletList(QStringList items, QUuid id = QUuid::createUuid());
    static SummaryContentBlock orderedList(QStringList items, QUuid id = QUuid::createUuid());
    static SummaryContentBlock checklist(QList<SummaryChecklistItem> items, QUuid id = QUuid::createUuid());
    static SummaryContentBlock codeBlock(std::optional<QString> language, QString text,
                                         QUuid id = QUuid::createUuid());
    static SummaryContentBlock blockQuote(QString text, QUuid id = QUuid::createUuid());

    Kind kind() const { return kind_; }
    const QUuid& id() const { return id_; }
    // Paragraph, heading, code block and block quote.
    const QString& text() const { return text_; }
    // Bullet and ordered lists.
    const QStringList& items() const { return items_; }
    // Checklists.
    const QList<SummaryChecklistItem>& checklistItems() const { return checklistItems_; }
    // Code blocks: the text after the opening fence, absent when empty.
    const std::optional<QString>& language() const { return language_; }

    friend bool operator==(const SummaryContentBlock& a, const SummaryContentBlock& b) {
        return a.kind_ == b.kind_ && a.text_ == b.text_ && a.items_ == b.items_ &&
               a.checklistItems_ == b.checklistItems_ && a.language_ == b.language_;
    }

private:
    SummaryContentBlock(Kind kind, QUuid id)
        : kind_(kind)
        , id_(id) {}

    Kind kind_;
    QUuid id_;
    QString text_;
    QStringList items_;
    QList<SummaryChecklistItem> checklistItems_;
    std::optional<QString> language_;
};

} // namespace corvel

// Its members move by a plain copy of their bytes, so a growing list of blocks is reallocated in
// place instead of moving every block.
Q_DECLARE_TYPEINFO(corvel::SummaryContentBlock, Q_RELOCATABLE_TYPE);
