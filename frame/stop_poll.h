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
#include <type_traits>

namespace zt {

// What a poll counts: the work since its last reading, and whether a
// reading answered stop.  A poll keeps its own, or works on one that its
// caller keeps (StopCount &), so that the phases of a run, each reading
// through a poll of its own, share one spacing and one stop.
struct StopCount {
    uint64_t since = 0;
    bool stopped = false;
};

// Reading: a callable answering true when the run is to stop (it may also
// record why, in the kind's result).  Count: StopCount, or StopCount & for
// a count kept by the caller.
template <typename Reading, typename Count = StopCount>
class StopPoll {
    static_assert(std::is_same_v<std::remove_reference_t<Count>, StopCount>);

public:
    StopPoll(uint64_t every, Reading reading) requires(!std::is_reference_v<Count>)
        : every_(every > 0 ? every : 1), count_(), reading_(reading) {}
    StopPoll(uint64_t every, Reading reading, StopCount &count) requires(std::is_reference_v<Count>)
        : every_(every > 0 ? every : 1), count_(count), reading_(reading) {}

    // Counts units of work; reads the stop when the work since the last
    // reading reaches the spacing.  True when the run is to stop.
    bool due(uint64_t units = 1) {
        if (count_.stopped) return true;
        count_.since += units;
        if (count_.since < every_) return false;
        return now();
    }

    // A reading at once (where a phase begins, say); the spacing starts
    // again from it.
    bool now() {
        if (count_.stopped) return true;
        count_.since = 0;
        count_.stopped = reading_();
        return count_.stopped;
    }

    bool stopped() const { return count_.stopped; }
    const Reading &reading() const { return reading_; }

private:
    uint64_t every_;
    Count count_;
    Reading reading_;
};

}  // namespace zt
