// Readings of a stop (the host's interrupt check, a time limit) spaced by
// the work done between them.
//
// A phase that has no natural step to read its stop at (a walk over the
// links, a sort, a scan of a matrix, the build of an answer) counts its
// work units and reads the stop once they add up to the spacing: a
// counter and a compare per unit, and the host is called only a few
// hundred times a second at most.  A stop, once read, holds: every later
// question answers it at once, so nested loops leave one after another
// without asking the host again.
#pragma once

#include <cstdint>

namespace zt {

// Reading: a callable answering true when the run is to stop (it may also
// record why, in the kind's result).
template <typename Reading>
class StopPoll {
public:
    StopPoll(uint64_t every, Reading reading)
        : every_(static_cast<int64_t>(every > 0 ? every : 1)), left_(every_), reading_(reading) {}

    // Counts units of work; reads the stop when the work since the last
    // reading reaches the spacing.  True when the run is to stop.
    bool due(uint64_t units = 1) {
        if (stopped_) return true;
        left_ -= static_cast<int64_t>(units);
        if (left_ > 0) return false;
        return now();
    }

    // A reading at once (where a phase begins, say); the spacing starts
    // again from it.
    bool now() {
        if (stopped_) return true;
        left_ = every_;
        stopped_ = reading_();
        return stopped_;
    }

    bool stopped() const { return stopped_; }

private:
    int64_t every_;
    int64_t left_;
    bool stopped_ = false;
    Reading reading_;
};

}  // namespace zt
