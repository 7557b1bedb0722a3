// The block-search scan, written once for every instruction set: included
// by simplex_pricing.cpp inside a namespace and a target region, with
//   ZT_PRICE_WIDTH       the arcs priced together (a power of two), and
//   ZT_PRICE_CHUNK(e, thr, out)  an expression (of the scan's locals st, cost, src,
//                        tgt and pi) that prices arcs e to
//                        e + width - 1 into out[] and answers the bit mask of
//                        the lanes whose value lies below thr.
// No include guard: it is meant to be included more than once.
//
// The values are computed exactly as the scalar scan does (the same
// operations in the same order), so every candidate, best value and stop
// position is the same; the chunks only skip, in one test, the runs of
// arcs none of which can become the candidate.

// A block ends the search, and the search answers an arc, only on a best
// value below -stopAt: the tolerance, but never less than the rounding of
// a reduced cost (kMcfZero).  Under a smaller tolerance (0 among them) a
// candidate of rounding size would end the first pass early, leave the
// block counter spent for the second, and enter, and the simplex would
// pivot on rounding noise without end.
inline double stopAt(const PriceInput &in) { return std::max(in.tol, kMcfZero); }

// Scans arcs [e, end): best, threshold, candidate and the block counter
// carry on from the caller.  Answers the arc where a block stop happened
// (stopped set), else end.
inline int64_t scanArcs(const PriceInput &in, int64_t e, int64_t end, PriceState &state,
                        bool &stopped) {
    constexpr int64_t W = ZT_PRICE_WIDTH;
    // Everything the loop reads or changes lives in locals, so that the
    // compiler keeps it in registers.
    const int8_t *const st = in.state;
    const double *const cost = in.cost;
    const int32_t *const src = in.source;
    const int32_t *const tgt = in.target;
    const double *const pi = in.pi;
    const double *const cap = in.cap;
    const double t = in.tol, stopBelow = -stopAt(in);
    const int64_t block = in.block;
    double best = state.best, threshold = state.threshold;
    int64_t candidate = state.candidate, count = state.count;
    stopped = false;
    int64_t at = end;
    while (e < end) {
        if constexpr (W > 1) {
            while (count >= W && e + W <= end) {
                alignas(64) double out[W];
                const unsigned mask = ZT_PRICE_CHUNK(e, threshold, out);
                if (mask != 0) {
                    for (int64_t l = 0; l < W; ++l) {
                        if (out[l] < threshold) {
                            best = out[l];
                            threshold = out[l] - t;
                            candidate = e + l;
                            if (cap != nullptr) __builtin_prefetch(cap + candidate);
                        }
                    }
                }
                e += W;
                count -= W;
                if (count == 0) {
                    if (best < stopBelow) {
                        stopped = true;
                        at = e - 1;
                        goto done;
                    }
                    count = block;
                }
            }
            if (e >= end) break;
        }
        {
            // Arcs one by one up to the end of the block or of the scan.
            const int64_t stop = e + std::min(count, end - e);
            const int64_t len = stop - e;
            // unrolled: the loop test and the index step shared by four arcs
#pragma GCC unroll 4
            for (; e < stop; ++e) {
                const double c = static_cast<double>(st[e]) * (cost[e] + pi[src[e]] - pi[tgt[e]]);
                if (c < threshold) {
                    best = c;
                    threshold = c - t;
                    candidate = e;
                    if (cap != nullptr) __builtin_prefetch(cap + e);
                }
            }
            count -= len;
            if (count == 0) {
                if (best < stopBelow) {
                    stopped = true;
                    at = e - 1;
                    goto done;
                }
                count = block;
            }
        }
    }
done:
    state.best = best;
    state.threshold = threshold;
    state.candidate = candidate;
    state.count = count;
    return at;
}

// scanArcs over [e, end) in segments of kScanSegment arcs, with the
// reading between them.  The state carries over a segment's end as over
// any other arc, so the search finds what one scan finds.  halted is set
// when the reading answered stop.
inline int64_t scanRead(const PriceInput &in, int64_t e, int64_t end, PriceState &state,
                        bool &stopped, bool &halted) {
    if (in.reading == nullptr) return scanArcs(in, e, end, state, stopped);
    for (;;) {
        const int64_t to = end - e > kScanSegment ? e + kScanSegment : end;
        const int64_t at = scanArcs(in, e, to, state, stopped);
        if (stopped || to == end) return at;
        if (in.reading(in.readingContext, kScanSegment)) {
            halted = true;
            return end;
        }
        e = to;
    }
}

// The two passes of the block search: from start to the end of the priced
// arcs, then from 0 to start.  Answers whether an entering arc was found.
inline bool findEntering(const PriceInput &in, int64_t start, int64_t end, int64_t *inArc,
                         int64_t *nextArc) {
    PriceState s{0.0, -in.tol, -1, in.block};
    bool stopped = false, halted = false;
    int64_t e = scanRead(in, start, end, s, stopped, halted);
    if (halted) return false;
    if (stopped) {
        *inArc = s.candidate;
        *nextArc = e;
        return true;
    }
    e = scanRead(in, 0, start, s, stopped, halted);
    if (halted) return false;
    if (!(s.best < -stopAt(in))) return false;
    *inArc = s.candidate;
    *nextArc = stopped ? e : start;
    return true;
}
