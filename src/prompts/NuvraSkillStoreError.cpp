/*
 * Turns a store failure into two texts: a technical one built once at construction, and a
 * localised one looked up on request, which leaves out the detail.
 */
#include "prompts/NuvraSkillStoreError.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"

#include <QFileInfo>

namespace corvel {

// `what_` must stay declared last: members initialise in declaration order, and it reads `path_`
// and `detail_` because the parameters are already moved from.
NuvraSkillStoreError::NuvraSkillStoreError(Code code, QString path, QString detail)
    : code_(code)
    , path_(std::move(path))
    , detail_(std::move(detail))
    , what_(QString(QStringLiteral("skill store: ") + path_ + QStringLiteral(": ") + detail_).toStdString()) {
}

QString NuvraSkillStoreError::localizedDescription(const UserDefaults& defaults) const {
    QString key;
    switch (code_) {
    case Code::locationUnavailable:
        key = QStringLiteral("nuvra_skill_store_location_unavailable");
        break;
    case Code::unreadable:
        key = QStringLiteral("nuvra_skill_store_unreadable");
        break;
    case Code::undecodable:
        key = QStringLiteral("nuvra_skill_store_undecodable");
        break;
    case Code::unwritable:
        key = QStringLiteral("nuvra_skill_store_unwritable");
        break;
    }
    // Only the last path component is shown: "/a/nuvra-skills.json" gives "nuvra-skills.json".
    return text::fillPlaceholders(LocalizationSupport::localizedString(key, defaults),
                                  {QFileInfo(path_).fileName()});
}

} // namespace corvel
