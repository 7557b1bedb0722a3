// The hybrid pseudo-cost branching of "ztmipsv" (option 150 = 4, the
// default).  GLPK has the same rule built in, but its version runs a trial
// solve per candidate and direction without calling back, which on a large
// relaxation is seconds in which no stop can be read.  So the stand-in makes
// the choice itself where GLPK asks for one (GLP_IBRANCH), by the same steps
// and in the same order, and reads the stop before every trial solve: the
// search tree is the one GLPK's own rule makes.
#pragma once

#include <cstdint>
#include <vector>

#include <glpk.h>

namespace zthost::detail::milp {

// What a node branched on, kept in its node data for its children's update.
struct BranchRecord {
    int32_t column;    // GLPK's column number; 0 before the node branched
    double value;      // the column's relaxation value there
    double objective;  // the node's relaxation objective there
};

class TrialRelaxation;

// Answers true when the solve is to stop (before a trial solve).
using BranchStopCheck = bool (*)(void *context);

class PseudoCosts {
public:
    // At GLP_IBRANCH: brings the history up to date with the current node,
    // chooses the column and the child to solve next and hands them to GLPK.
    // Answers false, choosing nothing, when the stop check asked to stop.
    // node: the current node's record (written); parent: its parent's, or
    // null at the root.  messageLevel: GLPK's message level of the search.
    bool branch(glp_tree *tree, BranchRecord &node, const BranchRecord *parent, int messageLevel,
                BranchStopCheck stopDue, void *context);

private:
    struct Direction {
        std::vector<int32_t> count;  // trial solves and children seen; 0: unknown yet
        std::vector<double> sum;     // their per-unit degradations of the objective
    };
    void update(glp_prob *lp, const BranchRecord &parent);
    // Per-unit degradation estimate of branching column j down or up;
    // DBL_MAX when that branch has no feasible point.  False: stopped.
    bool estimate(glp_prob *lp, TrialRelaxation &trial, int j, bool up, double &psi,
                  BranchStopCheck stopDue, void *context);
    void reportProgress(glp_tree *tree) const;

    bool ready_ = false;
    Direction down_, up_;
};

}  // namespace zthost::detail::milp
