// The graph layout as a host reaches it: the exported operations of the
// shared library, found by name, build a small graph with weights, bounds
// and supplies and print its adjacency lists.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "tests/support/graph_test_env.h"

using graphtest::TestEnv;

namespace {

struct Library {
    // RTLD_NOW resolves every undefined symbol at load time, so a broken build fails here rather
    // than at a later call. RTLD_LOCAL keeps the library's symbols out of the global namespace, so
    // each look-up must go through this handle.
    void *handle = dlopen(ZTARBO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ~Library() {
        // Only a handle that actually opened is closed; a failed open leaves nullptr, and the test
        // stops on that before any dlsym.
        if (handle != nullptr) dlclose(handle);
    }
    template <typename F>
    F get(const char *name) {
        // The raw symbol address is cast to the function pointer type F. A missing name comes back
        // as a null pointer of that type, which the combined check after the look-ups catches.
        return reinterpret_cast<F>(dlsym(handle, name));
    }
};

// Library holds its handle in the member initialiser, so the library is opened when a Library is
// constructed and closed when it goes out of scope at the end of the test body.
TEST(GraphExports, AHostBuildsAndPrintsAGraphThroughTheSharedLibrary) {
    Library lib;
    // dlerror explains why the open failed.
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    const char *names[] = {"GraphSpec_Create",    "GraphSpec_Free",      "Graph_Create",
                           "Graph_Destroy",       "Graph_AddLink",       "Graph_AddWeightedLink",
                           "GraphLink_SetWeight", "GraphLink_SetAttr70", "GraphNode_SetInt",
                           "GraphLink_SetInt",    "AttrLayout_Value",    "Graph_PrintAdjList",
                           "NetArrays_Create",    "NetArrays_Destroy"};
    // Each name is checked with its own EXPECT and streamed into the message, so one missing
    // export doesn't hide the others and the failure names it.
    for (const char *n : names) EXPECT_NE(dlsym(lib.handle, n), nullptr) << n;
    // Internal operations stay hidden.
    EXPECT_EQ(dlsym(lib.handle, "MemPool_Alloc"), nullptr);
    // The C++-mangled spelling of the same function must be absent too, so it is hidden under
    // either linkage.
    EXPECT_EQ(dlsym(lib.handle, "_Z13MemPool_AllocP7MemPool"), nullptr);

    auto specCreate = lib.get<GraphSpec_Create_fn>("GraphSpec_Create");
    auto create = lib.get<Graph_Create_fn>("Graph_Create");
    auto destroy = lib.get<Graph_Destroy_fn>("Graph_Destroy");
    auto addWeighted = lib.get<Graph_AddWeightedLink_fn>("Graph_AddWeightedLink");
    auto print = lib.get<Graph_PrintAdjList_fn>("Graph_PrintAdjList");
    auto value = lib.get<void *(*)(const AttrLayout *, void *, int32_t)>("AttrLayout_Value");
    auto specFree = lib.get<uint32_t (*)(GraphSpec *)>("GraphSpec_Free");
    // Every look-up must have succeeded before any of them is called.
    ASSERT_TRUE(specCreate && create && destroy && addWeighted && print && value && specFree);

    TestEnv t;
    // st starts non-zero, so the check shows that the call really wrote success.
    uint32_t st = 1;
    GraphSpec *spec = specCreate(&t.env, &st);
    ASSERT_EQ(st, 0u);
    spec->direction = ZT_DIRECTED_AT_TAIL;
    // Setting these flags decides which attribute slots the graph's layouts get. Link lower bounds
    // are left off, which the null look-up further down relies on.
    spec->linkWeight = spec->linkUpper = spec->nodeWeight = 1;
    Graph *g = create(spec, 4, &st);
    ASSERT_EQ(st, 0u);
    // A diamond: 0→1, 0→2, 1→3, 2→3.
    const int32_t ends[][2] = {{0, 1}, {0, 2}, {1, 3}, {2, 3}};
    for (const auto &e : ends) {
        // The weight is 1.0 plus the head, giving 2, 3, 4 and 4. The last link (2→3) is read back
        // as 4.0 at the end. Each link's upper bound is then written as 10.0 through its layout
        // slot.
        GraphLink *l = addWeighted(g, e[0], e[1], 1.0 + e[1], 0.0, &st);
        ASSERT_EQ(st, 0u);
        *static_cast<double *>(value(g->linkLayout, l->record, ZT_LATTR_UPPER)) = 10.0;
    }
    *static_cast<double *>(value(g->nodeLayout, g->nodes[0]->record, ZT_NATTR_WEIGHT)) = 5.0;
    *static_cast<double *>(value(g->nodeLayout, g->nodes[3]->record, ZT_NATTR_WEIGHT)) = -5.0;
    // No lower-bound slot was requested, so the layout has none and the look-up answers null.
    EXPECT_EQ(value(g->linkLayout, g->links[0]->record, ZT_LATTR_LOWER), nullptr);
    // With a null second argument the lines go to the test environment's trace. Node 3 has no
    // outgoing links, so only three lines appear.
    EXPECT_EQ(print(g, nullptr), 0u);
    // Each line gives the node number padded to width five, its out-degree, then the heads in the
    // order the links were added.
    EXPECT_EQ(t.traceLines(),
              (std::vector<std::u16string>{u"VERT:    0 LEN: 2 -> 1 2", u"VERT:    1 LEN: 1 -> 3",
                                           u"VERT:    2 LEN: 1 -> 3"}));
    // The library's graph reads back through this side's accessors.
    EXPECT_EQ(GraphLink_Weight(g->links[3], g), 4.0);
    // These accessors are compiled into the test binary, not taken from the library. Agreement
    // shows that both sides read the same record layout: upper 10.0 on link 2→3, and node 3's
    // weight of -5.0.
    EXPECT_EQ(GraphLink_Upper(g->links[3], g), 10.0);
    EXPECT_EQ(GraphNode_Weight(g->nodes[3], g), -5.0);
    // The graph is destroyed before the spec it was created from; both report 0 on success.
    EXPECT_EQ(destroy(g), 0u);
    EXPECT_EQ(specFree(spec), 0u);
}

}  // namespace
