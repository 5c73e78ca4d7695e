/*
 * Builds the two kinds of assistant request through named factories over one private constructor,
 * and picks the title to show for each.
 */
#include "assistant/NuvraRequestKind.h"

#include "foundation/LocalizationSupport.h"

#include <utility>

namespace corvel {

NuvraRequestKind::NuvraRequestKind(Case kind, QString title, QString text)
    : case_(kind)
    , title_(std::move(title))
    , text_(std::move(text)) {}

NuvraRequestKind NuvraRequestKind::question(const QString& text) {
    return NuvraRequestKind(Case::question, QString(), text);
}

NuvraRequestKind NuvraRequestKind::reusablePrompt(const QString& title, const QString& instructions) {
    return NuvraRequestKind(Case::reusablePrompt, title, instructions);
}

QString NuvraRequestKind::promptTitle(const UserDefaults& defaults) const {
    // The case decides, not whether the title is empty: a reusable prompt made with an empty title
    // shows an empty title.
    if (case_ == Case::reusablePrompt) {
        return title_;
    }
    return LocalizationSupport::localizedString(QStringLiteral("assistant_question_title"), defaults);
}

} // namespace corvel
