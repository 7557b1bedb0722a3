// A travelling salesman on eight towns: an undirected road map solved to
// optimality through the mixed-integer solver (then with one road closed
// through the per-link bounds of slot 42), and a one-way street plan solved
// as an asymmetric tour; prints each tour step by step.
#include <cmath>

#include "examples/examples.h"

namespace demo {

namespace {

// kTowns sizes the coordinate tables, the step arrays and the link handles read back.
constexpr int32_t kTowns = 8;
// Town positions on a grid; a road's length is the rounded distance.
constexpr double kX[kTowns] = {0, 4, 8, 9, 7, 3, 1, 5};
constexpr double kY[kTowns] = {0, 1, 0, 4, 8, 7, 4, 4};

// Towns 0 at (0,0) and 1 at (4,1) lie √17 ≈ 4.12 apart, which rounds to a road of 4.
double roadLength(int32_t a, int32_t b) {
    const double dx = kX[a] - kX[b], dy = kY[a] - kY[b];
    return std::round(std::sqrt(dx * dx + dy * dy));
}

// The tour town by town, its length, and whether the bound proves it shortest.
void printTour(Context &ctx, Instance *inst, const char *what) {
    // found, taken from the solution result, decides whether any tour exists to print; status
    // alone only sets the proof message.
    int32_t status = 0, found = 0;
    double length = 0.0, bound = 0.0;
    ctx.slots().getIntResult(inst, ZT_RES_STATUS, &status);
    ctx.slots().getIntResult(inst, ZT_RES_SOLUTION, &found);
    ctx.slots().getDoubleResult(inst, ZT_RES_OBJECTIVE, &length);
    ctx.slots().getDoubleResult(inst, ZT_TSP_RES_LOWER_BOUND, &bound);
    int32_t from[kTowns] = {};
    // from[k] is the town that step k leaves, and 8 towns take 8 steps.
    if (found < 1 || ctx.slots().getIntArray(inst, ZT_TSP_RES_STEP_FROM, kTowns, from) != ZT_OK) {
        std::printf("  %s: no tour (status %d)\n", what, status);
        return;
    }
    std::printf("  %s:", what);
    for (int32_t k = 0; k < kTowns; ++k) std::printf(" %d", from[k]);
    // The starting town is printed again at the end to show the round trip closing.
    std::printf(" %d, length %g", from[0], length);
    // Only the optimal status claims a proof; any other status prints the bound instead.
    if (status == ZT_TSP_STATUS_OPTIMAL) std::printf(", proved shortest\n");
    else std::printf(", not proved: the bound is %g (status %d)\n", bound, status);
}

// The undirected map adds each pair a < b once (28 links); the one-way plan adds every ordered
// pair (56 links).
Graph *roadMap(Context &ctx, GraphSpec *spec, bool oneWay) {
    uint32_t status = 0;
    Graph *graph = ctx.graph.create(spec, kTowns, &status);
    if (graph == nullptr) return nullptr;
    for (int32_t a = 0; a < kTowns; ++a)
        for (int32_t b = 0; b < kTowns; ++b) {
            // Skipping b < a fixes the creation order (0,1), (0,2) … (6,7), which the index search
            // in exampleTsp rebuilds.
            if (a == b || (!oneWay && b < a)) continue;
            // One-way plan: streets run clockwise-ish only between nearby towns.
            double w = roadLength(a, b);
            // Step a → a+1 (mod 8) keeps its length, and any other link is made dearer: 0→2 has
            // length 8 plus 3 + (0 + 2) % 4 = 13, and 1→0 has 4 + 3 + 1 = 8.
            if (oneWay) w = (b == (a + 1) % kTowns) ? w : w + 3.0 + (a + b) % 4;
            ctx.graph.addWeightedLink(graph, a, b, w, 0.0, &status);
        }
    return graph;
}

}  // namespace

void exampleTsp(Context &ctx) {
    const GraphApi &g = ctx.graph;
    uint32_t status = 0;
    GraphSpec *spec = g.specCreate(graphEnvironment(ctx), &status);
    // A second spec is needed because the two maps differ in direction; the loop below gives both
    // the same other settings.
    GraphSpec *directedSpec = g.specCreate(graphEnvironment(ctx), &status);
    Instance *inst = createInstance(ctx, ZT_KIND_TSP);
    Instance *oneWay = createInstance(ctx, ZT_KIND_TSP);
    Graph *roads = nullptr;
    Graph *streets = nullptr;
    // If either spec failed, neither map is built and both solves are skipped; cleanup checks each
    // pointer on its own.
    if (spec != nullptr && directedSpec != nullptr) {
        for (GraphSpec *s : {spec, directedSpec}) {
            s->linkWeight = 1;
            s->reqLinkIndex = 1;  // tours are read by link creation index
            s->nodeHint = kTowns;
        }
        directedSpec->direction = ZT_DIRECTED_AT_TAIL;
        roads = roadMap(ctx, spec, false);
        streets = roadMap(ctx, directedSpec, true);
    }
    if (inst != nullptr && roads != nullptr) {
        if (ctx.slots().solve(inst, roads) == ZT_OK)
            printTour(ctx, inst, "the shortest round trip");
        explain(
            "The heuristics found the tour and the mixed-integer solver's lower bound "
            "meets its length, which proves no round trip is shorter.");
        printJournal(ctx);
        // Close the first road of the tour (upper bound 0) and solve again.
        GraphLink *links[kTowns] = {};
        if (ctx.slots().getLinkHandles(inst, ZT_RES_LINKS, kTowns, links) == ZT_OK &&
            links[0] != nullptr) {
            int32_t tail = links[0]->tail->index, head = links[0]->head->index;
            int32_t index = 0;
            // index counts pairs in the order roadMap added them, so at the match it is the road's
            // creation index: (0,2) is 1, and (1,2) is 7, after the seven pairs of town 0.
            for (int32_t a = 0; a < kTowns; ++a)
                for (int32_t b = a + 1; b < kTowns; ++b, ++index)
                    if ((a == tail && b == head) || (a == head && b == tail)) {
                        const double closed = 0.0;
                        // The upper bound of 0 on that index shuts the road for this solve and for
                        // every later solve of inst, including the one without the solver below.
                        ctx.slots().setTspBounds(inst, ZT_TSP_BOUNDS_UPPER, 1, &index, &closed);
                        if (ctx.slots().solve(inst, roads) == ZT_OK) {
                            std::printf(
                                "  road %d-%d closed (its upper bound 0, slot setTspBounds):\n", a,
                                b);
                            printTour(ctx, inst, "the shortest round trip left");
                        }
                    }
        }
        // The road closed above is still closed for this solve.
        ctx.slots().setIntOption(inst, ZT_TSP_OPT_USE_MILP, 0);
        if (ctx.slots().solve(inst, roads) == ZT_OK)
            printTour(ctx, inst, "the heuristics alone, road still closed");
        explain(
            "Without the solver (ZT_TSP_OPT_USE_MILP = 0) the same tour comes back, but only a "
            "weaker bound: status 20 says the tour is a heuristic one.");
    }
    // A separate instance keeps the closed-road bound set on inst away from the street plan.
    if (oneWay != nullptr && streets != nullptr) {
        if (ctx.slots().solve(oneWay, streets) == ZT_OK)
            printTour(ctx, oneWay, "one-way streets, the shortest round trip");
        explain(
            "A digraph is solved as a symmetric tour on twice the towns, each town "
            "beside its twin; the tour read back follows the streets' directions.");
    }
    // Teardown checks each pointer, since any create may have failed.
    printJournal(ctx);
    if (inst != nullptr) ctx.slots().instanceDestroy(inst);
    if (oneWay != nullptr) ctx.slots().instanceDestroy(oneWay);
    if (roads != nullptr) g.destroy(roads);
    if (streets != nullptr) g.destroy(streets);
    if (spec != nullptr) g.specFree(spec);
    if (directedSpec != nullptr) g.specFree(directedSpec);
}

}  // namespace demo
