#pragma once

#include "assistant/AssistantSkillColor.h"
#include "assistant/NuvraContextScope.h"
#include "assistant/NuvraEvidencePolicy.h"
#include "assistant/NuvraLatencyPolicy.h"
#include "assistant/NuvraResponseBudget.h"
#include "assistant/NuvraSkillAvailability.h"
#include "foundation/AppLanguage.h"
#include "transcription/SpeakerTurn.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel {

class UserDefaults;

// A ready-made instruction the user can run against a meeting's transcript. Identity in lists is
// `id`; equality covers every field. Immutable value; any thread.
struct ReusablePrompt {
    QString id;
    QString title;
    QString shortTitle;
    QString subtitle;
    QString systemImage;
    QString prompt;
    AssistantSkillColor skillColor = AssistantSkillColor::Accent;
    NuvraLatencyPolicy latencyPolicy = NuvraLatencyPolicy::Contextual;
    NuvraSkillAvailability availability = NuvraSkillAvailability::Both;
    NuvraContextScope contextScope = NuvraContextScope::WholeMeeting;
    NuvraEvidencePolicy evidencePolicy = NuvraEvidencePolicy::Plain;

    // The evidence-citing form of a prompt with the transcript to send with it.
    struct Prepared;

    // How long an answer this prompt asks for, chosen by `id`; unknown ids get the longest.
    NuvraResponseBudget nuvraResponseBudget() const { return nuvraResponseBudgetForPrompt(id); }

    // The two built-in prompts, "session-summary" then "three-point-summary", with their texts in
    // the app language current in `defaults` at the first call; later calls return that same list
    // for the life of the process. Thread-safe.
    static QList<ReusablePrompt> builtIns(const UserDefaults& defaults);
    // The built-ins made afresh in `language` (what the first call of builtIns() keeps).
    static QList<ReusablePrompt> makeBuiltIns(AppLanguage language);

    // For a cited prompt with timed turns: this prompt with the evidence-link instructions appended
    // to its text, and the marker-prefixed transcript of the turns. Nothing otherwise; the caller
    // then runs the plain prompt on the ordinary context. `transcript` takes no part.
    std::optional<Prepared> preparedForEvidence(const QString& transcript,
                                                const QList<SpeakerTurn>& speakerTurns) const;
    // What preparedForEvidence() appends to a prompt's text, its two leading line feeds included;
    // saved runs keep it, so the history strips it to recognise their prompt.
    static QString evidenceAppendix();

    friend bool operator==(const ReusablePrompt&, const ReusablePrompt&) = default;
};

struct ReusablePrompt::Prepared {
    ReusablePrompt prompt;
    QString transcript;
    friend bool operator==(const Prepared&, const Prepared&) = default;
};

} // namespace corvel
