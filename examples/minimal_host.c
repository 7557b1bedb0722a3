/*
 * A minimal host of ztarbo in C: the part of the toolkit that the module
 * needs to solve shortest paths, and the calls from ztextver to the
 * destruction of the extension.  It solves the shortest paths from node 0
 * of a small road map and prints the distances and the path to node 4.
 *
 * Shortest paths (like every kind that runs on the caller's thread and asks
 * for no sibling module) use three toolkit operations: CreatePool (the
 * extension's and every instance's pool), LoadModule (the factory asks for
 * the timing module "zttick") and ReadClock (the real seconds of a solve).
 * The others stay null here; HOST.md says which kinds use them.  The
 * journal is the least one that shows the module's messages (without a
 * journal the module writes none): each message on a line of its own,
 * catalogue messages with their texts from zt_catalogue.h.
 *
 * Build: cc -std=c11 minimal_host.c $(pkg-config --cflags --libs ztarbo)
 */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "zt_catalogue.h"
#include "zt_graph.h"
#include "ztarbo.h"

/* ---- pools: each block behind a header that links it into its pool, so
 *      that Destroy frees whatever the module still holds. */
typedef struct Block {
    struct Block *prev, *next;
    uint64_t size;
    uint64_t unused; /* keeps the header 32 bytes: the blocks stay 16-byte aligned */
} Block;

typedef struct Pool {
    ZtPool ops; /* first: the module calls the operations with the pool itself */
    Block head; /* sentinel of the circular list of blocks */
} Pool;

static void linkBlock(Pool *pool, Block *block) {
    block->next = pool->head.next;
    block->prev = &pool->head;
    pool->head.next->prev = block;
    pool->head.next = block;
}

static void unlinkBlock(Block *block) {
    block->prev->next = block->next;
    block->next->prev = block->prev;
}

static void *poolAllocate(ZtPool *ops, uint64_t size, uint32_t flags) {
    Block *block = malloc(sizeof(Block) + size);
    if (block == NULL) return NULL;
    block->size = size;
    if (flags & ZT_POOL_ZERO_FILL) memset(block + 1, 0, size);
    linkBlock((Pool *)ops, block);
    return block + 1;
}

static uint32_t poolFree(ZtPool *ops, void *memory) {
    (void)ops;
    if (memory == NULL) return 0;
    Block *block = (Block *)memory - 1;
    unlinkBlock(block);
    free(block);
    return 0;
}

static void *poolReallocate(ZtPool *ops, void *memory, uint64_t size, uint32_t flags) {
    if (memory == NULL) return poolAllocate(ops, size, flags);
    Block *block = (Block *)memory - 1;
    const uint64_t old = block->size;
    unlinkBlock(block);
    Block *moved = realloc(block, sizeof(Block) + size);
    if (moved == NULL) { /* the old block stays as it was */
        linkBlock((Pool *)ops, block);
        return NULL;
    }
    moved->size = size;
    if ((flags & ZT_POOL_ZERO_FILL) && size > old) memset((char *)(moved + 1) + old, 0, size - old);
    linkBlock((Pool *)ops, moved);
    return moved + 1;
}

static uint32_t poolGetStats(ZtPool *ops, uint64_t *held, uint64_t *inFreeLists) {
    const Pool *pool = (const Pool *)ops;
    uint64_t bytes = 0;
    for (const Block *b = pool->head.next; b != &pool->head; b = b->next) bytes += b->size;
    if (held != NULL) *held = bytes;
    if (inFreeLists != NULL) *inFreeLists = 0;
    return 0;
}

static uint32_t poolDestroy(ZtPool *ops) {
    Pool *pool = (Pool *)ops;
    for (Block *b = pool->head.next; b != &pool->head;) {
        Block *next = b->next;
        free(b);
        b = next;
    }
    free(pool);
    return 0;
}

static ZtPool *createPool(ZtToolkit *toolkit, const ZtPoolAttributes *attributes,
                          ZtSession *session, const char *name) {
    (void)toolkit, (void)attributes, (void)session, (void)name;
    Pool *pool = malloc(sizeof *pool);
    if (pool == NULL) return NULL;
    pool->ops.Destroy = poolDestroy;
    pool->ops.Allocate = poolAllocate;
    pool->ops.Free = poolFree;
    pool->ops.Reallocate = poolReallocate;
    pool->ops.GetStats = poolGetStats;
    pool->head.prev = pool->head.next = &pool->head;
    return &pool->ops;
}

/* ---- the timing module zttick: a sample holds the processor time (clock())
 *      from byte 72 on, where Elapsed reads it. */
static uint32_t timerSample(ZtTimer *timer, void *sample) {
    (void)timer;
    const clock_t now = clock();
    memset(sample, 0, ZT_TIMER_SAMPLE_SIZE);
    memcpy((char *)sample + ZT_TIMER_SAMPLE_OFFSET, &now, sizeof now);
    return 0;
}

static uint32_t timerElapsed(ZtTimer *timer, const void *later, const void *earlier,
                             ZtElapsed *out) {
    (void)timer;
    clock_t a, b;
    memcpy(&a, later, sizeof a);
    memcpy(&b, earlier, sizeof b);
    const double seconds = (double)(a - b) / CLOCKS_PER_SEC;
    out->seconds = (int64_t)seconds;
    out->microseconds = (uint64_t)((seconds - (double)out->seconds) * 1e6);
    out->reserved = 0;
    return 0;
}

static uint32_t timerRelease(ZtTimer *timer) {
    free(timer);
    return 0;
}

/* The module asks for sibling modules by UTF-16 name; this host has only zttick. */
static void *loadModule(ZtToolkit *toolkit, const char16_t *name, int64_t length,
                        ZtSession *session) {
    (void)toolkit, (void)session;
    static const char16_t tick[] = u"zttick";
    if (length != 6 || memcmp(name, tick, sizeof tick - sizeof tick[0]) != 0) return NULL;
    ZtTimer *timer = malloc(sizeof *timer);
    if (timer == NULL) return NULL;
    timer->Release = timerRelease;
    timer->Sample = timerSample;
    timer->Elapsed = timerElapsed;
    return timer;
}

/* Word 0 of the result: the wall-clock time in seconds, as a double. */
static uint32_t readClock(uint32_t size, void *result, uint32_t flags, ZtToolkit *toolkit) {
    (void)flags, (void)toolkit;
    struct timespec now;
    if (size < ZT_CLOCK_REQUEST_SIZE || timespec_get(&now, TIME_UTC) == 0) return ZT_E_INVALID;
    const double seconds = (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
    memset(result, 0, ZT_CLOCK_REQUEST_SIZE);
    memcpy(result, &seconds, sizeof seconds);
    return 0;
}

static ZtToolkit toolkit = {
    .CreatePool = createPool,
    .LoadModule = loadModule,
    .ReadClock = readClock,
};

/* ---- the journal: every message of the module on a line of standard
 *      output.  Report takes a catalogue id and the arguments its entry in
 *      zt_catalogue.h lists; ReportText a UTF-16 printf format and its
 *      arguments (the trace lines of option 101). */
typedef struct Message {
    uint32_t id;
    const char *signature;
    const char16_t *text;
} Message;
#define MINIMAL_HOST_MESSAGE(id, signature, text) {id, signature, text},
static const Message catalogue[] = {ZT_CATALOGUE(MINIMAL_HOST_MESSAGE)};

static int ascii(char16_t unit) { return unit < 128 ? unit : '?'; }

/* A UTF-16 text of the given length, or up to its 0 when the length is negative. */
static void putText(const char16_t *text, int64_t length) {
    for (int64_t k = 0; text != NULL && (length < 0 ? text[k] != 0 : k < length); ++k)
        putchar(ascii(text[k]));
}

static uint32_t journalReport(ZtJournal *journal, int32_t severity, int32_t id, ...) {
    (void)journal;
    const Message *message = NULL;
    for (size_t k = 0; k < sizeof catalogue / sizeof catalogue[0]; ++k)
        if (catalogue[k].id == (uint32_t)id) message = &catalogue[k];
    printf("journal: 0x%08x (severity %d): ", (unsigned)id, severity);
    if (message == NULL) {
        printf("not in the catalogue\n");
        return 0;
    }
    /* The arguments %1 to %9 by the signature: numbers printed, texts kept. */
    char numbers[9][32] = {{0}};
    const char16_t *texts[9] = {NULL};
    int64_t lengths[9] = {0};
    va_list args;
    va_start(args, id);
    for (int a = 0; a < 9 && message->signature[a] != 0; ++a) {
        switch (message->signature[a]) {
        case 'i': snprintf(numbers[a], sizeof numbers[a], "%d", (int)va_arg(args, int32_t)); break;
        case 'l':
            snprintf(numbers[a], sizeof numbers[a], "%lld", (long long)va_arg(args, int64_t));
            break;
        case 'd': snprintf(numbers[a], sizeof numbers[a], "%g", va_arg(args, double)); break;
        case 't':
            lengths[a] = va_arg(args, int64_t);
            texts[a] = va_arg(args, const char16_t *);
            break;
        case 'z':
            lengths[a] = -1;
            texts[a] = va_arg(args, const char16_t *);
            break;
        }
    }
    va_end(args);
    for (const char16_t *c = message->text; *c != 0; ++c) {
        const int a = c[1] - u'1';
        if (*c == u'%' && a >= 0 && a < 9) {
            if (texts[a] != NULL) putText(texts[a], lengths[a]);
            else fputs(numbers[a], stdout);
            ++c;
        } else {
            putchar(ascii(*c));
        }
    }
    putchar('\n');
    return 0;
}

/* The module's formats: %d and %lld, %g and %f (with widths and precisions),
 * %c (a UTF-16 unit) and %hc (a byte), both passed as int, and %s (a
 * 0-terminated UTF-16 text). */
static uint32_t journalReportText(ZtJournal *journal, int32_t severity, const char16_t *format,
                                  int64_t length, ...) {
    (void)journal;
    printf("journal: (severity %d): ", severity);
    va_list args;
    va_start(args, length);
    for (int64_t k = 0; k < length; ++k) {
        if (format[k] != u'%') {
            putchar(ascii(format[k]));
            continue;
        }
        char directive[16] = "%";
        size_t used = 1;
        while (k + 1 < length && used < 12 && format[k + 1] != 0 && format[k + 1] < 128 &&
               strchr("-+ #0123456789.hl", (char)format[k + 1]) != NULL)
            directive[used++] = (char)format[++k];
        if (k + 1 >= length) break;
        const char conversion = (char)ascii(format[++k]);
        directive[used] = conversion;
        directive[used + 1] = 0;
        switch (conversion) {
        case 'd':
            if (strstr(directive, "ll") != NULL) printf(directive, va_arg(args, long long));
            else printf(directive, va_arg(args, int));
            break;
        case 'f':
        case 'g': printf(directive, va_arg(args, double)); break;
        case 'c': putchar(ascii((char16_t)va_arg(args, int))); break;
        case 's': putText(va_arg(args, const char16_t *), -1); break;
        default: putchar(conversion); /* %% */
        }
    }
    va_end(args);
    putchar('\n');
    return 0;
}

static ZtJournal journal = {.Report = journalReport, .ReportText = journalReportText};

/* The factory reports here why it answers null. */
static uint32_t reportStatus(ZtSession *session, int32_t severity, int32_t status, va_list args) {
    (void)session, (void)args;
    fprintf(stderr, "ztarbo reports status 0x%08x at severity %d\n", (unsigned)status, severity);
    return 0;
}

static ZtSession session = {reportStatus};

int main(void) {
    /* 1. Hand the module the toolkit; it keeps it for every later call.
     *    Word 0 of the build record is the release. */
    uint64_t major = 0, minor = 0, record[ZT_BUILD_RECORD_WORDS];
    ztextver(&toolkit, &major, &minor);
    ztvercn1(record);
    printf("%s, exports %llu.%llu\n", (const char *)(uintptr_t)record[0], (unsigned long long)major,
           (unsigned long long)minor);

    /* 2. The extension and its entry slots. */
    Extension *ext = ztarbo(&toolkit, &session);
    if (ext == NULL) {
        fprintf(stderr, "the factory answered null\n");
        return 1;
    }
    const ExtensionSlots *slots = &ext->slots;
    /* Every instance made from now on copies the extension's journal. */
    slots->extSetJournal(ext, &journal);

    /* 3. The host's own graph, in an environment of the host: a pool and no
     *    journal.  Roads of a small map, undirected, made for shortest paths. */
    Environment graphs;
    memset(&graphs, 0, sizeof graphs);
    graphs.pool = createPool(&toolkit, NULL, NULL, "host_graphs");
    uint32_t status = 0;
    GraphSpec *spec = graphs.pool != NULL ? GraphSpec_Create(&graphs, &status) : NULL;
    if (spec == NULL) return 1;
    spec->direction = ZT_UNDIRECTED;
    spec->reqShortPaths = 1;
    spec->linkWeight = 1;
    Graph *graph = Graph_Create(spec, 5, &status);
    if (graph == NULL) return 1;
    const struct {
        int32_t a, b;
        double length;
    } roads[] = {{0, 1, 4}, {0, 2, 1}, {2, 1, 2}, {1, 3, 5}, {2, 3, 8}, {3, 4, 3}};
    GraphLink *firstRoad = NULL;
    for (size_t k = 0; k < sizeof roads / sizeof roads[0]; ++k) {
        GraphLink *road =
            Graph_AddWeightedLink(graph, roads[k].a, roads[k].b, roads[k].length, 0.0, &status);
        if (road == NULL) return 1;
        if (firstRoad == NULL) firstRoad = road;
    }

    /* 4. One instance of the kind: options, solve, results. */
    Instance *inst = slots->instanceCreate(ext, ZT_KIND_SHORTPATH, &status);
    if (inst == NULL) return 1;
    slots->setIntOption(inst, ZT_SP_OPT_SOURCE, 0);
    const uint32_t call = slots->solve(inst, graph);
    int32_t word = 0;
    slots->getIntResult(inst, ZT_RES_STATUS, &word);
    printf("solve: call 0x%x, status %d\n", call, word);
    double distance[5];
    int32_t predecessor[5], path[5];
    uint32_t length = 0;
    if (call != ZT_OK || word != ZT_SP_STATUS_SOLVED ||
        slots->getDoubleArray(inst, ZT_SP_RES_DISTANCES, 5, distance) != ZT_OK ||
        slots->getIntArray(inst, ZT_SP_RES_PREDECESSORS, 5, predecessor) != ZT_OK ||
        slots->tracePath(inst, 0, 4, predecessor, path, &length) != ZT_OK)
        return 1;
    printf("distances from 0:");
    for (int v = 0; v < 5; ++v) printf(" %g", distance[v]);
    printf("\nshortest path to 4:");
    for (uint32_t k = 0; k < length; ++k) printf(" %d", path[k]);
    printf("\n");

    /* 5. A refusal: a road longer than the module takes.  The call answers 0,
     *    the status word the reason, and the journal the message. */
    GraphLink_SetWeight(firstRoad, graph, 1e300);
    slots->solve(inst, graph);
    slots->getIntResult(inst, ZT_RES_STATUS, &word);
    printf("solve with a road of 1e300: status %d\n", word);

    /* 6. The instance before the graph its result read, the extension last. */
    slots->instanceDestroy(inst);
    Graph_Destroy(graph);
    GraphSpec_Free(spec);
    graphs.pool->Destroy(graphs.pool);
    ext->destroy(ext);
    return 0;
}
