#pragma once
// Named errors of the engine. Game code lets them propagate: the engine logs
// them where the callback or handler that raised them ends.

#include <stdexcept>
#include <string>

namespace cs {

// A handle was used after its object was destroyed, or was never set.
class NullReferenceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A resource (template, asset) that the game asked for does not exist.
class MissingResourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The engine was used in a way it does not allow (a programmer error).
class EngineUsageError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace cs
