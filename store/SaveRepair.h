#pragma once
// Repairs the values of a save that cannot be read, so that a hand-edited or
// damaged value never leaves the game stuck: money that is missing, of the
// wrong kind, not a number or out of range; a per-car value that is missing
// or unreadable; a current car that is missing, unknown or not owned. A value
// that cannot be read is taken from the backup where the backup holds a good
// one, otherwise it gets its first value; the current car falls back to an
// owned car. Readable values are left as they are, whatever their size: the
// tuning load decides what they mean.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cs {

class Preferences;

// Repairs the save in the engine's store for the cars in carNames, taking
// values from the first backup that holds a good one. Returns one line per repair ("KEY: what was wrong, what it
// is now"), in one all-or-nothing transaction.
// backups is asked for only when something needs mending.
using BackupViews = std::function<std::vector<Preferences*>()>;
std::vector<std::string> repairSave(const std::vector<std::string>& carNames, const BackupViews& backups = {});

}  // namespace cs
