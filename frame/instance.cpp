// Instances: creation, cloning, destruction and the per-instance settings.
//
// Everything an instance makes comes from its own pool, so destroying the
// pool frees the Instance, its private block, its Environment and whatever
// the options and results allocated.
#include "frame/instance.h"

#include "base/text.h"
#include "frame/entries.h"
#include "frame/exports.h"
#include "frame/journal_handler.h"
#include "frame/kind_table.h"
#include "graph/graph_mem.h"

namespace zt {

using ztg::setStatus;

void Environment_SetLineWidth(Environment *env, int32_t width) noexcept {
    if (env == nullptr) return;
    env->lineWidth = width;
    WStr_Fill(env->dashLine, u' ', ZT_DASH_LINE_UNITS);
    if (width < 1) return;
    const int32_t dashes = (width < 1022 ? width : 1022) - 6;
    if (dashes > 0) {
        WStr_Fill(env->dashLine, u'-', dashes);
        env->dashLine[dashes] = u'\0';
    } else {
        env->dashLine[0] = u'\0';
    }
}

namespace {

// Makes a new pool holding a zero-filled Instance of the kind, its private
// block and an Environment filled from the extension's.  On failure nothing
// is left and the status is written.
Instance *makeShell(Extension *ext, int32_t kind, uint32_t *status) {
    ZtToolkit *toolkit = storedToolkit();
    const Environment *model = environmentOf(ext);
    const ZtPoolAttributes attributes{1, 0, 0, 0};
    ZtPool *pool = toolkit->CreatePool(toolkit, &attributes, ext->session, "ZTARBO_Instance_pool");
    if (pool == nullptr) {
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    auto *instance =
        static_cast<Instance *>(pool->Allocate(pool, sizeof(Instance), ZT_POOL_ZERO_FILL));
    auto *priv = instance == nullptr ? nullptr
                                     : static_cast<ModulePrivate *>(pool->Allocate(
                                           pool, sizeof(ModulePrivate), ZT_POOL_ZERO_FILL));
    auto *env = priv == nullptr ? nullptr
                                : static_cast<Environment *>(
                                      pool->Allocate(pool, sizeof(Environment), ZT_POOL_ZERO_FILL));
    if (env == nullptr) {
        pool->Destroy(pool);
        setStatus(status, ZT_E_NOMEM);
        return nullptr;
    }
    instance->extension = ext;
    instance->kind = kind;
    instance->priv = priv;
    priv->pool = pool;
    priv->env = env;
    env->pool = pool;
    env->timer = model->timer;
    env->journal = model->journal;
    Environment_SetLineWidth(env, model->lineWidth);
    env->interruptFn = model->interruptFn;
    env->interruptArg = model->interruptArg;
    return instance;
}

// Gives the new instance its options, or takes it down with the failure.
Instance *finish(Instance *instance, void *options, uint32_t optionStatus, uint32_t *status) {
    if (options == nullptr) {
        ZtPool *pool = instance->priv->pool;
        pool->Destroy(pool);
        setStatus(status, optionStatus != ZT_OK ? optionStatus : ZT_E_NOMEM);
        return nullptr;
    }
    instance->options = options;
    setStatus(status, ZT_OK);
    return instance;
}

bool kindInRange(int32_t kind) { return kind >= ZT_KIND_FIRST && kind <= ZT_KIND_LAST; }

}  // namespace

Instance *Instance_Create(Extension *ext, int32_t kind, uint32_t *status) noexcept {
    // Refuse before any pool exists: no extension, no stored toolkit, or a
    // kind without an option constructor (out of range or not built).
    const KindOps *row = kindOps(kind);
    if (environmentOf(ext) == nullptr || storedToolkit() == nullptr || row == nullptr ||
        row->optionsCreate == nullptr) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    Instance *instance = makeShell(ext, kind, status);
    if (instance == nullptr) return nullptr;
    uint32_t optionStatus = ZT_OK;
    void *options = row->optionsCreate(instance->priv->env, &optionStatus);
    return finish(instance, options, optionStatus, status);
}

Instance *Instance_Clone(Extension *ext, Instance *source, uint32_t *status) noexcept {
    // The clone's Environment comes from the extension, not from the source:
    // the source's journal, width, interrupt check and handlers stay behind,
    // and no result is copied.
    if (environmentOf(ext) == nullptr || source == nullptr || storedToolkit() == nullptr) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    const KindOps *row = kindOps(source->kind);
    if (row == nullptr || row->optionsCopy == nullptr || source->options == nullptr) {
        setStatus(status, ZT_E_INVALID);
        return nullptr;
    }
    Instance *instance = makeShell(ext, source->kind, status);
    if (instance == nullptr) return nullptr;
    uint32_t optionStatus = ZT_OK;
    void *options = row->optionsCopy(instance->priv->env, source->options, &optionStatus);
    return finish(instance, options, optionStatus, status);
}

uint32_t Instance_Destroy(Instance *instance) noexcept {
    if (instance == nullptr) return ZT_OK;
    ModulePrivate *priv = instance->priv;
    if (priv == nullptr || priv->pool == nullptr || !kindInRange(instance->kind)) {
        return ZT_E_INVALID;
    }
    const KindOps *row = kindOps(instance->kind);
    // A failed free stops here and leaves the instance as it is; what was
    // freed already is cleared, so a later destroy does not free it twice.
    if (instance->result != nullptr) {
        if (row == nullptr || row->resultFree == nullptr) return ZT_E_INVALID;
        const uint32_t status = row->resultFree(instance->result);
        if (status != ZT_OK) return status;
        instance->result = nullptr;
    }
    if (instance->options != nullptr) {
        if (row == nullptr || row->optionsFree == nullptr) return ZT_E_INVALID;
        const uint32_t status = row->optionsFree(instance->options);
        if (status != ZT_OK) return status;
        instance->options = nullptr;
    }
    // Every handler the instance attached, newest first; each lives in a
    // pool of its own.
    JnlLogHandler *handler = asHandler(priv->logHandler);
    while (handler != nullptr) {
        JnlLogHandler *earlier = handler->earlier;
        JnlLogHandler_Destroy(asJournal(handler));
        handler = earlier;
    }
    priv->logHandler = nullptr;
    ZtPool *pool = priv->pool;
    return pool->Destroy(pool);
}

uint32_t Instance_SetJournal(Instance *instance, ZtJournal *journal) noexcept {
    return setJournalOf(instance, journal);
}

uint32_t Instance_SetLineWidth(Instance *instance, int32_t width) noexcept {
    return setLineWidthOf(instance, width);
}

uint32_t Instance_SetInterruptCheck(Instance *instance, void *argument,
                                    ZtInterruptCheck function) noexcept {
    return setInterruptCheckOf(instance, argument, function);
}

uint32_t Instance_GetMemoryUsage(Instance *instance, uint64_t *inUse, uint64_t *second) noexcept {
    if (environmentOf(instance) == nullptr || instance->priv->pool == nullptr) return ZT_E_INVALID;
    if (inUse != nullptr) *inUse = 0;
    if (second != nullptr) *second = 0;
    ZtPool *pool = instance->priv->pool;
    uint64_t held = 0, spare = 0;
    const uint32_t status = pool->GetStats(pool, &held, &spare);
    if (status != ZT_OK) return status;
    if (inUse != nullptr) *inUse += held - spare;
    if (second != nullptr) *second += spare;
    return ZT_OK;
}

uint32_t Instance_AttachJournalLog(Instance *instance, ZtLog *log) noexcept {
    Environment *env = environmentOf(instance);
    if (env == nullptr || log == nullptr) return ZT_E_INVALID;
    JnlLogHandler *handler = JnlLogHandler_Create(log);
    if (handler == nullptr) return ZT_E_NOMEM;
    // The earlier handler stays alive: a solve may have handed its journal on.
    handler->earlier = asHandler(instance->priv->logHandler);
    instance->priv->logHandler = asJournal(handler);
    env->journal = asJournal(handler);
    return ZT_OK;
}

}  // namespace zt
