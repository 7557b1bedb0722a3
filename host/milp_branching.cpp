// The hybrid pseudo-cost branching, step for step as glp_intopt's own
// (GLP_BR_PCH): every candidate's down and up pseudo-costs are the mean
// per-unit degradation of the objective seen so far; one not yet seen in a
// direction is first estimated by a trial solve (the relaxation copied, the
// column fixed at the rounded value, at most 30 dual simplex iterations;
// GLPK copies the relaxation for each, the stand-in once per branching).
// The column with the largest estimated degradation in either direction is
// chosen, and the child with the smaller one is solved next; a branch found
// infeasible ends the search at once; no degradation at all falls back to the
// most fractional column.  The same arithmetic in the same order gives the
// same choices, and so the same search tree.
#include "host/milp_branching.h"

#include <cfloat>
#include <cmath>

namespace zthost::detail::milp {

// The relaxation copied once per branching for its trial solves, put back
// into the state of a fresh copy before each: bounds, basis, and a
// factorization of that basis in GLPK's own order.
class TrialRelaxation {
public:
    explicit TrialRelaxation(glp_prob *relaxation) : from_(relaxation) {}
    ~TrialRelaxation() {
        if (trial_ != nullptr) glp_delete_prob(trial_);
    }
    TrialRelaxation(const TrialRelaxation &) = delete;
    TrialRelaxation &operator=(const TrialRelaxation &) = delete;

    // A lower bound on the objective's degradation when column j is fixed
    // at bound: DBL_MAX when that leaves no feasible point, 0 when the
    // trial solve cannot tell.
    double degradation(int j, double bound) {
        prepare();
        glp_set_col_bnds(trial_, j, GLP_FX, bound, bound);
        glp_smcp parm;
        glp_init_smcp(&parm);
        parm.msg_lev = GLP_MSG_OFF;
        parm.meth = GLP_DUAL;
        parm.it_lim = 30;
        parm.out_dly = 1000;
        const int ret = glp_simplex(trial_, &parm);
        double result = 0.0;
        if (ret == 0 || ret == GLP_EITLIM) {
            if (glp_get_prim_stat(trial_) == GLP_NOFEAS) {
                result = DBL_MAX;
            } else if (glp_get_dual_stat(trial_) == GLP_FEAS) {
                // dual feasible: its objective bounds the branch's
                const double before = glp_get_obj_val(from_), after = glp_get_obj_val(trial_);
                result = glp_get_obj_dir(from_) == GLP_MIN ? after - before : before - after;
                // a degradation of the order of the objective's rounding is none
                if (result < 1e-6 * (1.0 + 0.001 * std::fabs(before))) result = 0.0;
            }
        }
        fixed_ = j;
        return result;
    }

private:
    void prepare() {
        if (trial_ == nullptr) {
            trial_ = glp_create_prob();
            glp_copy_prob(trial_, from_, GLP_OFF);
            return;
        }
        const int j = fixed_;
        glp_set_col_bnds(trial_, j, glp_get_col_type(from_, j), glp_get_col_lb(from_, j),
                         glp_get_col_ub(from_, j));
        const int m = glp_get_num_rows(from_), n = glp_get_num_cols(from_);
        for (int i = 1; i <= m; ++i) glp_set_row_stat(trial_, i, glp_get_row_stat(from_, i));
        for (int k = 1; k <= n; ++k) glp_set_col_stat(trial_, k, glp_get_col_stat(from_, k));
        // the simplex factorizes a fresh copy's basis the same way; a
        // failure here fails it there too
        glp_factorize(trial_);
    }

    glp_prob *from_;
    glp_prob *trial_ = nullptr;
    int fixed_ = 0;
};

namespace {

int mostFractional(glp_tree *tree, glp_prob *lp, int &next) {
    int chosen = 0;
    double most = DBL_MAX;
    const int n = glp_get_num_cols(lp);
    for (int j = 1; j <= n; ++j) {
        if (!glp_ios_can_branch(tree, j)) continue;
        const double beta = glp_get_col_prim(lp, j);
        const double half = std::floor(beta) + 0.5;
        if (most > std::fabs(beta - half)) {
            chosen = j;
            most = std::fabs(beta - half);
            next = beta < half ? GLP_DN_BRNCH : GLP_UP_BRNCH;
        }
    }
    return chosen;
}

}  // namespace

void PseudoCosts::update(glp_prob *lp, const BranchRecord &parent) {
    const int j = parent.column;
    if (j < 1 || j > glp_get_num_cols(lp)) return;
    const double dx = glp_get_col_prim(lp, j) - parent.value;
    if (dx == 0.0) return;  // not a child of that branching
    const double dz = glp_get_obj_val(lp) - parent.objective;
    const double psi = std::fabs(dz / dx);
    Direction &d = dx < 0.0 ? down_ : up_;
    const auto k = static_cast<size_t>(j);
    ++d.count[k];
    d.sum[k] += psi;
}

bool PseudoCosts::estimate(glp_prob *lp, TrialRelaxation &trial, int j, bool up, double &psi,
                           BranchStopCheck stopDue, void *context) {
    Direction &d = up ? up_ : down_;
    const auto k = static_cast<size_t>(j);
    if (d.count[k] == 0) {
        if (stopDue(context)) return false;
        const double beta = glp_get_col_prim(lp, j);
        const double bound = up ? std::ceil(beta) : std::floor(beta);
        const double degradation = trial.degradation(j, bound);
        if (degradation == DBL_MAX) {
            psi = DBL_MAX;
            return true;
        }
        d.count[k] = 1;
        d.sum[k] = degradation / (up ? bound - beta : beta - bound);
    }
    psi = d.sum[k] / static_cast<double>(d.count[k]);
    return true;
}

void PseudoCosts::reportProgress(glp_tree *tree) const {
    const int n = glp_get_num_cols(glp_ios_get_prob(tree));
    int candidates = 0, known = 0;
    for (int j = 1; j <= n; ++j) {
        if (!glp_ios_can_branch(tree, j)) continue;
        ++candidates;
        const auto k = static_cast<size_t>(j);
        if (down_.count[k] > 0 && up_.count[k] > 0) ++known;
    }
    glp_printf("Pseudocosts initialized for %d of %d variables\n", known, candidates);
}

bool PseudoCosts::branch(glp_tree *tree, BranchRecord &node, const BranchRecord *parent,
                         int messageLevel, BranchStopCheck stopDue, void *context) {
    glp_prob *lp = glp_ios_get_prob(tree);
    const int n = glp_get_num_cols(lp);
    if (!ready_) {
        // The history starts at the first branching; the root has no parent.
        for (Direction *d : {&down_, &up_}) {
            d->count.assign(static_cast<size_t>(n) + 1, 0);
            d->sum.assign(static_cast<size_t>(n) + 1, 0.0);
        }
        ready_ = true;
    } else if (parent != nullptr) {
        update(lp, *parent);
    }
    TrialRelaxation trial(lp);
    int chosen = 0, next = GLP_NO_BRNCH;
    double largest = -1.0;
    double reported = glp_time();
    bool infeasibleBranch = false;
    for (int j = 1; j <= n; ++j) {
        if (!glp_ios_can_branch(tree, j)) continue;
        const double beta = glp_get_col_prim(lp, j);
        double psi = 0.0;
        if (!estimate(lp, trial, j, false, psi, stopDue, context)) return false;
        if (psi == DBL_MAX) {
            chosen = j, next = GLP_DN_BRNCH, infeasibleBranch = true;
            break;
        }
        const double downDegradation = psi * (beta - std::floor(beta));
        if (!estimate(lp, trial, j, true, psi, stopDue, context)) return false;
        if (psi == DBL_MAX) {
            chosen = j, next = GLP_UP_BRNCH, infeasibleBranch = true;
            break;
        }
        const double upDegradation = psi * (std::ceil(beta) - beta);
        const double degradation =
            downDegradation > upDegradation ? downDegradation : upDegradation;
        if (largest < degradation) {
            largest = degradation;
            chosen = j;
            next = downDegradation <= upDegradation ? GLP_DN_BRNCH : GLP_UP_BRNCH;
        }
        // GLPK's own rule reports its progress from message level 1 on
        if (messageLevel >= GLP_MSG_ERR && glp_difftime(glp_time(), reported) >= 10.0) {
            reportProgress(tree);
            reported = glp_time();
        }
    }
    if (!infeasibleBranch && largest == 0.0) chosen = mostFractional(tree, lp, next);
    if (chosen == 0) return true;  // nothing to branch on: GLPK decides
    node = BranchRecord{chosen, glp_get_col_prim(lp, chosen), glp_get_obj_val(lp)};
    glp_ios_branch_upon(tree, chosen, next);
    return true;
}

}  // namespace zthost::detail::milp
