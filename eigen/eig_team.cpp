// Matrix-vector products split by rows over a worker team of the host's
// worker-team module: the calling thread computes the last part, the
// workers the others.  The part count grows with the number of stored
// entries, so that a part is worth a thread, and each part is balanced to
// hold nearly the same number of entries.
#include <cstring>

#include "eigen/eig_solver.h"
#include "frame/exports.h"

namespace zt {

namespace {

constexpr char16_t kTeamModule[] = u"ztpavo";
constexpr int64_t kTeamModuleLength = 6;
constexpr uint32_t kTeamFlags = 0xa0000000u;

void release(ZtPool *pool, void *memory) {
    if (memory != nullptr) pool->Free(pool, memory);
}

}  // namespace

uint64_t Atomic_Add64(uint64_t *address, int64_t addend) noexcept {
    return __atomic_add_fetch(address, static_cast<uint64_t>(addend), __ATOMIC_SEQ_CST);
}

int32_t Eig_TeamPartCount(int64_t nnz, int32_t threads) noexcept {
    int32_t parts;
    if (nnz >= 150000000) parts = 10;
    else if (nnz > 85000000) parts = 8;
    else if (nnz > 17000000) parts = 7;
    else if (nnz > 605000) parts = 6;
    else if (nnz > 430000) parts = 5;
    else if (nnz > 205000) parts = 4;
    else if (nnz > 170000) parts = 3;
    else if (nnz > 35000) parts = 2;
    else return 1;
    return threads < parts ? (threads > 1 ? threads : 1) : parts;
}

int32_t Eig_CreateTeam(int32_t n, const int32_t *rowStarts, const int32_t *colIndices,
                       const double *values, EigHandle *handle, EigTeam **out) noexcept {
    *out = nullptr;
    ZtPool *pool = handle->pool;
    const int64_t nnz = rowStarts[n];
    const int32_t T = Eig_TeamPartCount(nnz, handle->threads);
    const auto lo = static_cast<int32_t>(0.98 * static_cast<double>(nnz) / T);
    const auto hi = static_cast<int32_t>(1.03 * static_cast<double>(nnz) / T);
    const int32_t q = n / T;

    ZtToolkit *tk = storedToolkit();
    auto *module =
        tk != nullptr && tk->LoadModule != nullptr
            ? static_cast<ZtModule *>(tk->LoadModule(tk, kTeamModule, kTeamModuleLength, nullptr))
            : nullptr;
    auto *task = static_cast<EigTeamTask *>(pool->Allocate(pool, sizeof(EigTeamTask), 0));
    auto *parts =
        static_cast<CsrPart *>(pool->Allocate(pool, sizeof(CsrPart) * static_cast<uint64_t>(T), 0));
    auto *team = static_cast<EigTeam *>(pool->Allocate(pool, sizeof(EigTeam), 0));
    const auto fail = [&]() {
        release(pool, task);
        release(pool, parts);
        release(pool, team);
        if (module != nullptr && module->Release != nullptr) module->Release(module);
        *out = nullptr;
        return kEigNoMemory;
    };
    if (task == nullptr || parts == nullptr || team == nullptr || module == nullptr) return fail();
    *out = team;

    int32_t start = 0;
    for (int32_t p = 0; p < T; ++p) {
        int32_t end = n;
        if (p < T - 1) {
            end = start + q + 1 < n ? start + q + 1 : n;
            Csr_BalanceSplit(n, rowStarts, q + 1, lo, hi, start, &end);
        }
        parts[p] =
            CsrPart{nullptr, nullptr, rowStarts + start, colIndices, values, end - start, start};
        start = end;
    }
    task->parts = parts;
    task->counter = nullptr;
    team->team = nullptr;
    team->parts = T;
    team->reserved = 0;
    team->task = task;
    team->module = module;
    if (T == 1) return kEigOk;

    EigTeamJob job{};
    job.workers = T - 1;
    job.maxWorkers = T - 1;
    job.jobsPerStart = 1;
    job.function = Eig_TeamWorker;
    job.flags = kTeamFlags;
    ZtTeam *workers =
        module->CreateTeam != nullptr ? module->CreateTeam(module, &job, 0, 0) : nullptr;
    if (workers == nullptr) return fail();
    team->team = workers;
    return kEigOk;
}

uint32_t Eig_TeamWorker(void *, void *argument) noexcept {
    auto *task = static_cast<EigTeamTask *>(argument);
    const uint64_t index = Atomic_Add64(task->counter, 1) - 1;
    const CsrPart part = task->parts[index];
    Csr_MatvecRows(part.rows, part.rowStarts, part.colIndices, part.values, part.x, part.y);
    return ZT_OK;
}

int32_t Eig_TeamMatvec(const double *x, double *y, EigTeam *team) noexcept {
    uint64_t counter = 0;
    EigTeamTask *task = team->task;
    task->counter = &counter;
    const int32_t T = team->parts;
    int32_t started = 0;
    // Every part is complete before the start that lets a worker take it.
    for (int32_t p = 0; p < T; ++p) {
        CsrPart &part = task->parts[p];
        part.x = x;
        part.y = y + part.firstRow;
        if (p < T - 1) {
            if (team->team->Start(team->team, task, 0, 0, 0) == ZT_OK) ++started;
        } else {
            Csr_MatvecRows(part.rows, part.rowStarts, part.colIndices, part.values, x, part.y);
        }
    }
    if (T == 1) return kEigOk;
    const uint32_t waited = team->team->Wait(team->team, 0);
    // Workers take the parts in counter order, so a start the team refused
    // leaves the last parts untaken: compute them here.
    for (int32_t p = started; p < T - 1; ++p) {
        const CsrPart &part = task->parts[p];
        Csr_MatvecRows(part.rows, part.rowStarts, part.colIndices, part.values, x, part.y);
    }
    const uint32_t status = team->team->GetStatus(team->team);
    // The first failure is the answer: two codes never add up to success.
    return static_cast<int32_t>(waited != ZT_OK ? waited : status);
}

int32_t Eig_MatvecTeam(void *context, const double *x, double *y) noexcept {
    return Eig_TeamMatvec(x, y, static_cast<EigTeamCtx *>(context)->team);
}

void Eig_DestroyTeam(EigHandle *handle, EigTeam **team) noexcept {
    if (team == nullptr || *team == nullptr) return;
    EigTeam *t = *team;
    ZtPool *pool = handle->pool;
    release(pool, t->task->parts);
    release(pool, t->task);
    if (t->parts >= 2 && t->team != nullptr) t->team->Destroy(t->team);
    if (t->module != nullptr && t->module->Release != nullptr) t->module->Release(t->module);
    release(pool, t);
    *team = nullptr;
}

}  // namespace zt
