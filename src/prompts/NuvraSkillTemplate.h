#pragma once

#include "assistant/NuvraMeetingPhase.h"
#include "assistant/NuvraSkillDraft.h"

#include <QList>
#include <QString>

namespace corvel {

class UserDefaults;

// A ready-made skill the user can add from the gallery: a catalog id and the draft it installs. The
// draft names the template as its source; a stored skill is offered only while its template is in
// the catalog. A plain value; any thread.
struct NuvraSkillTemplate {
    QString id;
    NuvraSkillDraft draft;

    // The seven templates in catalog order, their titles and subtitles in the app language current
    // in `defaults`; made afresh at every call.
    static QList<NuvraSkillTemplate> catalog(const UserDefaults& defaults);
    // The catalog's templates offered in `phase`, in catalog order.
    static QList<NuvraSkillTemplate> recommended(NuvraMeetingPhase phase, const UserDefaults& defaults);

    friend bool operator==(const NuvraSkillTemplate&, const NuvraSkillTemplate&) = default;
};

} // namespace corvel
