#pragma once
// The outcome of an operation that either succeeds or fails for one reason: `ok`, and on failure
// the message that says why, ready to be shown. File saves, parameter lines, model checks and
// field calculations all answer with it (some add a field of their own); operations with more
// than two outcomes keep an enum of their own.

#include <string>
#include <utility>

namespace kv {

struct Status {
    bool ok = true;
    std::string message; // on failure: why, in the user's terms; empty when ok
    explicit operator bool() const { return ok; }

    static Status Failure(std::string why) { return Status{false, std::move(why)}; }
};

} // namespace kv
