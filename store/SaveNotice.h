#pragma once
// What the player is told about the save at this start: it was restored from
// a backup, started anew, repaired value by value, or could not be opened.
// One notice per engine context, kept as a data asset ("SaveNotice") so that
// the garage's notice panel finds it; dismissing the panel clears it.

#include "engine/core/Resources.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cs {

class Engine;
class Preferences;

class SaveNotice : public Asset {
public:
    enum class Opening { Fine, Restored, RestoredMissing, StartedNew };

    Opening opening = Opening::Fine;
    std::string setAsidePath;           // where a damaged save was kept
    std::vector<std::string> repairs;   // one line per repaired value, for the log
    // The backups whose values mend an unreadable one, best first; empty
    // for a store without backups (tests, memory stores).
    std::vector<std::string> backupFiles;

    bool empty() const { return opening == Opening::Fine && repairs.empty(); }
    void clear() {
        opening = Opening::Fine;
        setAsidePath.clear();
        repairs.clear();
    }

    // The text shown to the player, in English or Chinese.
    std::string text(bool chinese) const;

    // The engine's notice, registered on first use.
    static std::shared_ptr<SaveNotice> of(Engine& engine);
};

// The text shown when the save cannot be opened now (full disk, read-only,
// I/O error, busy): both languages, with the reason.
std::string saveUnavailableText(const std::string& reason, bool chinese);

// How much progress a store holds, for choosing between backups: owned cars
// first, then upgrade stages bought, then money. A store without a save
// holds none.
int64_t progressOf(Preferences& prefs);

}  // namespace cs
