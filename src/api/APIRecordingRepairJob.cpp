/*
 * Reads the repair job's id from the service's answer; the job_id member is required and must be a
 * string.
 */
#include "api/APIRecordingRepairJob.h"

#include "api/APIJsonReader.h"

namespace corvel {

APIRecordingRepairJob APIRecordingRepairJob::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    return APIRecordingRepairJob{reader.string(QStringLiteral("job_id"))};
}

} // namespace corvel
