#pragma once

#include <QString>

namespace corvel {

// The instruction texts of the skill templates and the quick actions, by id ("help-me-respond",
// "live-catch-up", ...). They are sent to the assistant as written and are never translated.
namespace NuvraPromptTexts {

// The empty text for an id that has none.
QString text(const QString& id);

} // namespace NuvraPromptTexts

} // namespace corvel
