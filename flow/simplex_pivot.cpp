// The pivot operations one by one on a record.  The simplex run keeps one
// PivotCore for the whole loop; these wrappers serve the callers and tests
// that take a single step at a time.
#include "flow/mcf.h"
#include "flow/simplex_core.h"

namespace zt {

namespace {

PivotCore coreOf(const MCF *r, const McfOptions *o) {
    PivotCore core;
    core.load(*r, o != nullptr ? o->optTol : r->options->optTol);
    return core;
}

}  // namespace

int32_t Mcf_FindEnteringArc(MCF *r, const McfOptions *o) noexcept {
    PivotCore core = coreOf(r, o);
    const bool found = core.findEnteringArc();
    core.store(*r);
    return found ? 1 : 0;
}

void Mcf_FindJoinNode(MCF *r) noexcept {
    PivotCore core = coreOf(r, nullptr);
    core.findJoinNode();
    core.store(*r);
}

int32_t Mcf_FindLeavingArc(MCF *r) noexcept {
    PivotCore core = coreOf(r, nullptr);
    const bool change = core.findLeavingArc();
    core.store(*r);
    return change ? 1 : 0;
}

void Mcf_ChangeFlow(MCF *r, int32_t change) noexcept {
    PivotCore core = coreOf(r, nullptr);
    core.changeFlow(change != 0);
    core.store(*r);
}

uint32_t Mcf_UpdateTreeStructure(MCF *r, const McfOptions *o) noexcept {
    PivotCore core = coreOf(r, o);
    if (o != nullptr && o->env != nullptr) core.env = o->env;
    const uint32_t status = core.updateTreeStructure();
    core.store(*r);
    return status;
}

void Mcf_UpdatePotentials(MCF *r) noexcept {
    PivotCore core = coreOf(r, nullptr);
    core.updatePotentials();
    core.settle();
    core.store(*r);
}

}  // namespace zt
