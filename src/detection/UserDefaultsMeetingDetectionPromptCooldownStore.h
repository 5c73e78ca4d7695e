#pragma once

#include "detection/MeetingDetectionPromptCooldownStoring.h"

namespace corvel {

class UserDefaults;

// Prompt cooldowns in the user defaults: one dictionary under
// "meetingDetectionPromptCooldownExpirations" from bundle identifier to expiry in seconds since
// 1970. Entries whose value is not a number are invisible and dropped at the next write. Reads
// the defaults afresh on every call, so several stores over one database agree. Main thread only.
class UserDefaultsMeetingDetectionPromptCooldownStore final : public MeetingDetectionPromptCooldownStoring {
public:
    static constexpr char kKey[] = "meetingDetectionPromptCooldownExpirations";

    // Not owned: the composition root keeps the defaults alive longer than this store.
    explicit UserDefaultsMeetingDetectionPromptCooldownStore(UserDefaults& userDefaults);

    std::optional<QDateTime> expiration(const QString& bundleID) const override;
    void setExpiration(const QDateTime& expiration, const QString& bundleID) override;
    void removeExpired(const QDateTime& moment) override;

private:
    UserDefaults& userDefaults_;
};

} // namespace corvel
