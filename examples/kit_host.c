/*
 * A host of ztarbo on the host kit, for a host that has no services of its
 * own: the kit's toolkit, the module, and one problem of every kind.  The
 * kit brings what the kinds ask of a host beyond pools and the clock: the
 * threads, events and locks of the cycles, and the mixed-integer solver
 * module that proves the travelling salesman's tour.
 *
 * It solves every kind on one of two small graphs, a road map of six towns
 * and a job plan of three workers and three jobs, and prints for each kind
 * its status word (result 700), its two counts (701, 702) and its objective
 * (902); warnings and errors of the journal are printed as they come.
 *
 * Build: cc -std=c11 kit_host.c $(pkg-config --cflags --libs ztarbo-host ztarbo)
 */
#include <stdio.h>

#include "zt_graph.h"
#include "ztarbo.h"
#include "ztarbo_host.h"

static Extension *ext;

static void solveKind(AlgorithmKind kind, const char *name, Graph *graph) {
    const ExtensionSlots *slots = &ext->slots;
    uint32_t status = 0;
    Instance *inst = slots->instanceCreate(ext, kind, &status);
    if (inst == NULL) {
        printf("%2d %s: no instance, 0x%08x\n", kind, name, status);
        return;
    }
    if (kind == ZT_KIND_SHORTPATH) slots->setIntOption(inst, ZT_SP_OPT_SOURCE, 0);
    if (kind == ZT_KIND_CYCLES) /* every cycle: a search on a worker thread of the kit */
        slots->setIntOption(inst, ZT_CYCLES_OPT_MODE, 0);
    const uint32_t call = slots->solve(inst, graph);
    int32_t word = 0, first = 0, second = 0;
    double objective = 0.0;
    slots->getIntResult(inst, ZT_RES_STATUS, &word);
    slots->getIntResult(inst, ZT_RES_COUNT1, &first);
    slots->getIntResult(inst, ZT_RES_COUNT2, &second);
    slots->getDoubleResult(inst, ZT_RES_OBJECTIVE, &objective);
    printf("%2d %s: call 0x%x, status %d, counts %d %d, objective %g", kind, name, call, word,
           first, second, objective);
    double values[6] = {0};
    uint64_t links = 0;
    if (kind == ZT_KIND_SHORTPATH &&
        slots->getDoubleArray(inst, ZT_SP_RES_DISTANCES, 6, values) == ZT_OK)
        printf(", node 4 at %g", values[4]);
    if (kind == ZT_KIND_CENTRALITY &&
        slots->getDoubleArray(inst, ZT_CENTRALITY_RES_EIGENVALUES, 1, values) == ZT_OK)
        printf(", eigenvalue %.6f", values[0]);
    if (kind == ZT_KIND_CLOSURE &&
        slots->getResultCount(inst, ZT_CLOSURE_RES_TAILS, &links) == ZT_OK)
        printf(", %llu links", (unsigned long long)links);
    printf("\n");
    slots->instanceDestroy(inst);
}

static Graph *makeGraph(GraphSpec *spec, int32_t nodes, const double (*links)[3], int count) {
    uint32_t status = 0;
    Graph *graph = Graph_Create(spec, nodes, &status);
    for (int k = 0; graph != NULL && k < count; ++k)
        Graph_AddWeightedLink(graph, (int32_t)links[k][0], (int32_t)links[k][1], links[k][2], 0.0,
                              &status);
    return graph;
}

int main(void) {
    /* The kit's toolkit, a journal that prints warnings and errors, the module. */
    ZtHostKit *kit = ZtHostKit_Create();
    if (kit == NULL) return 1;
    ZtToolkit *toolkit = ZtHostKit_Toolkit(kit);
    ZtJournal *journal = ZtHostKit_CreateJournal(kit, stdout, ZT_SEV_WARNING, 0);
    ZtHostKit_SetBlasThreads(NULL, 1); /* BLAS on the calling thread, as the README asks */
    uint64_t major = 0, minor = 0;
    ztextver(toolkit, &major, &minor);
    ext = ztarbo(toolkit, ZtHostKit_Session(kit));
    if (ext == NULL || journal == NULL) return 1;
    ext->slots.extSetJournal(ext, journal);

    /* The graphs live in an environment of the host: a kit pool and its journal. */
    Environment env = {0};
    env.pool = ZtHostKit_CreatePool(kit, "graphs");
    env.journal = journal;
    uint32_t status = 0;
    GraphSpec *roads = GraphSpec_Create(&env, &status);
    GraphSpec *plan = GraphSpec_Create(&env, &status);
    if (roads == NULL || plan == NULL) return 1;
    roads->direction = ZT_UNDIRECTED;
    roads->linkWeight = 1;
    roads->reqAll = 1; /* every preparation a kind may ask for */
    plan->direction = ZT_DIRECTED_AT_TAIL;
    plan->linkWeight = 1;
    plan->nodeWeight = 1; /* the flow's supplies */

    static const double road[][3] = {{0, 1, 4}, {0, 2, 1}, {1, 2, 2}, {1, 3, 5}, {2, 3, 8},
                                     {3, 4, 3}, {3, 5, 6}, {4, 5, 2}, {2, 5, 7}};
    static const double job[][3] = {{0, 3, 4}, {0, 4, 2}, {0, 5, 8}, {1, 3, 3}, {1, 4, 7},
                                    {1, 5, 5}, {2, 3, 1}, {2, 4, 6}, {2, 5, 9}};
    Graph *map = makeGraph(roads, 6, road, 9);
    Graph *jobs = makeGraph(plan, 6, job, 9);
    if (map == NULL || jobs == NULL) return 1;
    for (int32_t v = 0; v < 6; ++v) /* workers supply one unit each, jobs take one */
        *(double *)AttrLayout_Value(jobs->nodeLayout, jobs->nodes[v]->record, ZT_NATTR_WEIGHT) =
            v < 3 ? 1.0 : -1.0;

    solveKind(ZT_KIND_ASSIGNMENT, "linear assignment", jobs);
    solveKind(ZT_KIND_MST, "spanning tree", map);
    solveKind(ZT_KIND_TSP, "travelling salesman", map);
    solveKind(ZT_KIND_MCF, "minimum-cost flow", jobs);
    solveKind(ZT_KIND_CONCOMP, "components", map);
    solveKind(ZT_KIND_BICONCOMP, "biconnected components", map);
    solveKind(ZT_KIND_CYCLES, "cycles", map);
    solveKind(ZT_KIND_CLIQUES, "cliques", map);
    solveKind(ZT_KIND_CLOSURE, "transitive closure", map);
    solveKind(ZT_KIND_MINCUT, "minimum cut", map);
    solveKind(ZT_KIND_SHORTPATH, "shortest paths", map);
    solveKind(ZT_KIND_CORES, "cores", map);
    solveKind(ZT_KIND_CENTRALITY, "centrality", map);

    Graph_Destroy(map);
    Graph_Destroy(jobs);
    GraphSpec_Free(roads);
    GraphSpec_Free(plan);
    ext->destroy(ext);
    ZtHostKit_Destroy(kit); /* with the graphs' pool and the journal */
    return 0;
}
