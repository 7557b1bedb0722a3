/*
 * The ztarbo host kit: every host service the module uses, ready made, for
 * a host that has none of its own.
 *
 * ZtHostKit_Create makes a toolkit whose operations all work: pools, logs,
 * events, locks, threads and their tasks (the waits of the cycles, kind 7),
 * the wall clock, UTF-16 formatting, the file stream of "ztwriter", and the
 * sibling modules "zttick" (processor time), "ztmipsv" (a mixed-integer
 * solver on GLPK, for the travelling salesman's proof) and "ztpavo" (a
 * worker team).  Hand its toolkit and session to ztextver and the factory
 * as a host of your own would; the kit's journals print the module's
 * messages with their catalogue texts.
 *
 * The module does not know the kit: it reaches the toolkit only through the
 * tables of zt_host.h.  To replace a service, write your own operation into
 * the table that ZtHostKit_Toolkit answers (before ztextver) and keep the
 * kit's pointer to fall back on; the kit's operations find their kit from
 * that table, so the table itself must stay the one the kit made.
 *
 * Build: pkg-config --cflags --libs ztarbo-host ztarbo, or find_package(ztarbo)
 * and the targets ztarbo::host and ztarbo::ztarbo.
 */
#ifndef ZTARBO_HOST_H
#define ZTARBO_HOST_H

#include <stdint.h>
#include <stdio.h>

#include "zt_host.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZTARBO_HOST_EXPORT __attribute__((visibility("default")))

typedef struct ZtHostKit ZtHostKit;

/* Flags of ZtHostKit_CreateJournal. */
#define ZT_HOSTKIT_JOURNAL_KEEP 1u       /* keep every message for ZtHostKit_JournalEntry */
#define ZT_HOSTKIT_JOURNAL_ITERATIONS 2u /* also print the iteration log (severities 100, 101) */

/* A kit with every service, or null when memory is refused.  Each call makes
 * a kit of its own; a kit serves any number of extensions. */
ZTARBO_HOST_EXPORT ZtHostKit *ZtHostKit_Create(void);

/* Frees the kit with its pools and journals; destroy the extensions that use
 * it first. */
ZTARBO_HOST_EXPORT void ZtHostKit_Destroy(ZtHostKit *kit);

/* The toolkit for ztextver (or ztextent) and the factory: the kit's own
 * table, which a host may change operation by operation. */
ZTARBO_HOST_EXPORT ZtToolkit *ZtHostKit_Toolkit(ZtHostKit *kit);

/* The session for the factory: the statuses it reports (why it answered
 * null) go to standard error. */
ZTARBO_HOST_EXPORT ZtSession *ZtHostKit_Session(ZtHostKit *kit);

/* A pool of the kit for the host's own graphs and network arrays (the pool of
 * an Environment); the toolkit's CreatePool makes the same.  Destroy it
 * through its own Destroy, or leave it to ZtHostKit_Destroy. */
ZTARBO_HOST_EXPORT ZtPool *ZtHostKit_CreatePool(ZtHostKit *kit, const char *name);

/* A journal for extSetJournal, setJournal or an Environment.  Each message at
 * severity fromSeverity to 4 (error) is printed to out as it comes, one line
 * "[severity] text" with the catalogue's text and its arguments filled in
 * (out null prints nothing); the lines of the iteration log only with
 * ZT_HOSTKIT_JOURNAL_ITERATIONS.  With ZT_HOSTKIT_JOURNAL_KEEP every message is
 * also kept for ZtHostKit_JournalEntry until ZtHostKit_JournalClear.  The kit
 * owns the journal: its Destroy operation leaves it usable, and it lives
 * until ZtHostKit_Destroy.  Null when memory is refused. */
ZTARBO_HOST_EXPORT ZtJournal *ZtHostKit_CreateJournal(ZtHostKit *kit, FILE *out,
                                                      int32_t fromSeverity, uint32_t flags);

/* The number of messages a journal keeps. */
ZTARBO_HOST_EXPORT int64_t ZtHostKit_JournalCount(ZtJournal *journal);

/* Message index (0 first) of a journal: its severity (or -1 when there is no
 * such message), its catalogue id in *id (0 for a formatted text; id may be
 * null) and its text in UTF-8, cut to fit capacity bytes with its 0. */
ZTARBO_HOST_EXPORT int32_t ZtHostKit_JournalEntry(ZtJournal *journal, int64_t index, uint32_t *id,
                                                  char *text, uint64_t capacity);

/* Forgets the messages a journal keeps. */
ZTARBO_HOST_EXPORT void ZtHostKit_JournalClear(ZtJournal *journal);

/* Sets the threads of OpenBLAS, the BLAS that the module's eigenvector
 * centrality calls, through its setter openblas_set_num_threads (OpenBLAS
 * reads OPENBLAS_NUM_THREADS only as it loads, before main for a host
 * linked to the module).  library is the handle of a module loaded with
 * dlopen, or null for a host linked to it.  Answers 1 when the setter was
 * found and called, 0 when the BLAS loaded is not OpenBLAS. */
ZTARBO_HOST_EXPORT int32_t ZtHostKit_SetBlasThreads(void *library, int32_t threads);

#ifdef __cplusplus
}
#endif

#endif
