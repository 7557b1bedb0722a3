// The block-search scan, written once for every instruction set: included
// by simplex_pricing.cpp inside a namespace and a target region, with
//   ZT_PRICE_WIDTH       the arcs priced together (a power of two), and
//   ZT_PRICE_CHUNK(e, thr, out)  an expression that prices arcs e to
//                        e + width - 1 into out[] and answers the bit mask of
//                        the lanes whose value lies below thr.
// No include guard: it is meant to be included more than once.
//
// The values are computed exactly as the scalar scan does (the same
// operations in the same order), so every candidate, best value and stop
// position is the same; the chunks only skip, in one test, the runs of
// arcs none of which can become the candidate.

// Scans arcs [e, end): best, threshold, candidate and the block counter
// carry on from the caller.  Answers the arc where a block stop happened
// (stopped set), else end.
inline int64_t scanArcs(const PriceInput &in, int64_t e, int64_t end, PriceState &s,
                        bool &stopped) {
    constexpr int64_t W = ZT_PRICE_WIDTH;
    const double t = in.tol;
    stopped = false;
    while (e < end) {
        while (s.count >= W && e + W <= end) {
            alignas(64) double out[W];
            const unsigned mask = ZT_PRICE_CHUNK(e, s.threshold, out);
            if (mask != 0) {
                for (int64_t l = 0; l < W; ++l) {
                    if (out[l] < s.threshold) {
                        s.best = out[l];
                        s.threshold = out[l] - t;
                        s.candidate = e + l;
                    }
                }
            }
            e += W;
            s.count -= W;
            if (s.count == 0) {
                if (s.best < -t) {
                    stopped = true;
                    return e - 1;
                }
                s.count = in.block;
            }
        }
        if (e >= end) break;
        const double c = in.state[e] * (in.cost[e] + in.pi[in.source[e]] - in.pi[in.target[e]]);
        if (c < s.threshold) {
            s.best = c;
            s.threshold = c - t;
            s.candidate = e;
        }
        if (--s.count == 0) {
            if (s.best < -t) {
                stopped = true;
                return e;
            }
            s.count = in.block;
        }
        ++e;
    }
    return end;
}

// The two passes of the block search: from start to the end of the priced
// arcs, then from 0 to start.  Answers whether an entering arc was found.
inline bool findEntering(const PriceInput &in, int64_t start, int64_t end, int64_t *inArc,
                         int64_t *nextArc) {
    PriceState s{0.0, -in.tol, -1, in.block};
    bool stopped = false;
    int64_t e = scanArcs(in, start, end, s, stopped);
    if (stopped && std::fabs(s.best) > kMcfZero) {
        *inArc = s.candidate;
        *nextArc = e;
        return true;
    }
    e = scanArcs(in, 0, start, s, stopped);
    if (!(s.best < 0.0)) return false;
    *inArc = s.candidate;
    *nextArc = stopped ? e : start;
    return true;
}
