#pragma once

#include "assistant/NuvraMeetingPhase.h"
#include "foundation/AppLanguage.h"
#include "notes/ReusablePrompt.h"

#include <QList>
#include <QString>

namespace corvel {

class UserDefaults;

// The assistant panel's one-click prompts: two while a meeting runs, three after it. Each is made
// once per process, on its first use, with its texts in the app language current then; later
// language changes do not reach it. Thread-safe.
namespace NuvraQuickActions {

const ReusablePrompt& catchUpAction(const UserDefaults& defaults);
const ReusablePrompt& askNextAction(const UserDefaults& defaults);
const ReusablePrompt& actionItemsAction(const UserDefaults& defaults);
const ReusablePrompt& decisionsAndQuestionsAction(const UserDefaults& defaults);
const ReusablePrompt& followUpAction(const UserDefaults& defaults);

// Catch-up and ask-next.
const QList<ReusablePrompt>& liveActions(const UserDefaults& defaults);
// Action items, decisions and open questions, follow-up.
const QList<ReusablePrompt>& postMeetingActions(const UserDefaults& defaults);

// The chips of a phase, made at each call from the values above: during a meeting the two live
// actions and the built-in three-point summary; after it action items and decisions.
QList<ReusablePrompt> primaryActions(NuvraMeetingPhase phase, const UserDefaults& defaults);

// A quick action made afresh in `language` ("live-catch-up", ...); what the first use keeps.
ReusablePrompt make(const QString& id, AppLanguage language);

} // namespace NuvraQuickActions

} // namespace corvel
