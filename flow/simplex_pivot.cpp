// The pivot operations one at a time on a record: pricing, the ratio test,
// the flow change and the tree update, each loading a PivotCore from the
// record, taking its one step and storing the core back.  The module's own
// pivots do not come through here: the simplex run and the initial pivots
// keep one PivotCore for the whole loop (SimplexRunner) and take its steps,
// the join node and the potential update among them, directly.
#include "flow/mcf.h"
#include "flow/mcf_numerics.h"
#include "flow/simplex_core.h"

namespace zt {

namespace {

PivotCore coreOf(const MCF *record, const McfOptions *options) {
    PivotCore core;
    const McfOptions *o = options != nullptr ? options : record->options;
    core.load(*record, Mcf_StepTol(o->optTol));
    return core;
}

}  // namespace

int32_t Mcf_FindEnteringArc(MCF *record, const McfOptions *options) noexcept {
    PivotCore core = coreOf(record, options);
    const bool found = core.findEnteringArc();
    core.store(*record);
    return found ? 1 : 0;
}

int32_t Mcf_FindLeavingArc(MCF *record) noexcept {
    PivotCore core = coreOf(record, nullptr);
    const bool change = core.findLeavingArc();
    core.store(*record);
    return change ? 1 : 0;
}

void Mcf_ChangeFlow(MCF *record, int32_t change) noexcept {
    PivotCore core = coreOf(record, nullptr);
    core.changeFlow(change != 0);
    core.store(*record);
}

uint32_t Mcf_UpdateTreeStructure(MCF *record, const McfOptions *options) noexcept {
    PivotCore core = coreOf(record, options);
    if (options != nullptr && options->env != nullptr) core.env = options->env;
    const uint32_t status = core.updateTreeStructure();
    core.store(*record);
    return status;
}

}  // namespace zt
