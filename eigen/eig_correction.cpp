// The correction equation of one Jacobi-Davidson step,
//     (I - uu')(A - theta I)(I - uu') t = r,  t orthogonal to u,
// solved approximately by symmetric QMR.  Alongside the linear iteration it
// estimates the Ritz value and eigen-residual that u + t would have, and
// stops as soon as further inner steps no longer pay off for the outer
// iteration: the linear residual has fallen below what the eigen-residual
// can use, the eigenvalue estimate moves the wrong way, or the step cap is
// reached.  One product per inner step, no allocation.
#include <cmath>

#include "eigen/eig_lapack.h"
#include "eigen/eig_solver.h"

namespace zt {

namespace {

constexpr double kAlphaSmall = 1.110223024625157e-16;
constexpr double kAlphaLarge = 9007199254740988.0;

// The vector work of an inner step is a few sweeps that each read their
// vectors once, two elements at a time with a partial sum per lane: at
// the orders where it matters the step is bound by memory traffic.

struct Sums4 {
    double uw, ug, gw, gg;
};

// u'w, u'g, g'w and g'g.
Sums4 sums4(int32_t n, const double *w, const double *g, const double *u) {
    double uw0 = 0.0, uw1 = 0.0, ug0 = 0.0, ug1 = 0.0, gw0 = 0.0, gw1 = 0.0, gg0 = 0.0, gg1 = 0.0;
    int32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        uw0 += u[i] * w[i];
        uw1 += u[i + 1] * w[i + 1];
        ug0 += u[i] * g[i];
        ug1 += u[i + 1] * g[i + 1];
        gw0 += g[i] * w[i];
        gw1 += g[i + 1] * w[i + 1];
        gg0 += g[i] * g[i];
        gg1 += g[i + 1] * g[i + 1];
    }
    for (; i < n; ++i) {
        uw0 += u[i] * w[i];
        ug0 += u[i] * g[i];
        gw0 += g[i] * w[i];
        gg0 += g[i] * g[i];
    }
    return {uw0 + uw1, ug0 + ug1, gw0 + gw1, gg0 + gg1};
}

// q := q - alpha (w - theta g - mu u); answers q'q.
double updateResidual(int32_t n, double alpha, double theta, double mu, const double *w,
                      const double *g, const double *u, double *q) {
    double s0 = 0.0, s1 = 0.0;
    int32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        q[i] -= alpha * ((w[i] - theta * g[i]) - mu * u[i]);
        q[i + 1] -= alpha * ((w[i + 1] - theta * g[i + 1]) - mu * u[i + 1]);
        s0 += q[i] * q[i];
        s1 += q[i + 1] * q[i + 1];
    }
    for (; i < n; ++i) {
        q[i] -= alpha * ((w[i] - theta * g[i]) - mu * u[i]);
        s0 += q[i] * q[i];
    }
    return s0 + s1;
}

// d := gamma d + eta g, sol := sol + d and g := q + betaG g; answers
// sol'sol.  On the first step d and sol start from zero (whatever they held).
template <bool First>
double updateSolution(int32_t n, double gamma, double eta, double betaG, const double *q, double *g,
                      double *d, double *sol) {
    double s0 = 0.0, s1 = 0.0;
    const auto one = [&](int32_t i) {
        const double di = First ? eta * g[i] : gamma * d[i] + eta * g[i];
        const double xi = First ? di : sol[i] + di;
        d[i] = di;
        sol[i] = xi;
        g[i] = q[i] + betaG * g[i];
        return xi * xi;
    };
    int32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        s0 += one(i);
        s1 += one(i + 1);
    }
    if (i < n) s0 += one(i);
    return s0 + s1;
}

}  // namespace

int32_t Eig_SolveCorrection(EigProblem *pb, const double *u, const double *r, double theta,
                            double rn, int32_t stepCap, double *work, int32_t *steps) noexcept {
    const int32_t n = pb->n;
    double *sol = work;
    double *q = work + n;
    double *g = work + 2 * static_cast<int64_t>(n);
    double *d = work + 3 * static_cast<int64_t>(n);
    double *w = work + 4 * static_cast<int64_t>(n);

    const double lTol =
        Eig_CallerNorm(pb) < 1e12 ? pb->normEstimate * pb->tolerance / 1.8 : 0.01 * rn;
    const double eTol = pb->nev > 1 ? (lTol > 0.1 * rn ? lTol : 0.1 * rn) : lTol;

    // q := r and g := r, with rho = r'r on the way.
    double rho = 0.0;
    {
        double r0 = 0.0, r1 = 0.0;
        int32_t i = 0;
        for (; i + 2 <= n; i += 2) {
            q[i] = g[i] = r[i];
            q[i + 1] = g[i + 1] = r[i + 1];
            r0 += r[i] * r[i];
            r1 += r[i + 1] * r[i + 1];
        }
        for (; i < n; ++i) {
            q[i] = g[i] = r[i];
            r0 += r[i] * r[i];
        }
        rho = r0 + r1;
    }
    double tauPrev = rn, thetaPrev = 0.0, ePrev = theta;
    double delta = 0.0, beta = 0.0, phi = 0.0, psi = 0.0, gammaSum = 0.0;
    int32_t s = 0;
    *steps = 0;

    for (;;) {
        // w := (I - uu')(A - theta I) g; g stays orthogonal to u.  The
        // projected image is never stored: its dot products follow from
        // those of the raw image, and q takes it up element by element.
        const int32_t st = Eig_Product(pb, g, w);
        if (st != kEigOk) return st;
        const Sums4 a = sums4(n, w, g, u);
        const double mu = a.uw - theta * a.ug;  // u'(A - theta I) g
        const double sigma = (a.gw - theta * a.gg) - mu * a.ug;
        if (sigma == 0.0) break;
        const double alpha = rho / sigma;
        if (std::fabs(alpha) < kAlphaSmall || std::fabs(alpha) > kAlphaLarge) break;

        // q := q - alpha w, and its squared norm, the next rho.
        const double rhoNew = updateResidual(n, alpha, theta, mu, w, g, u, q);
        const double bigTheta = std::sqrt(rhoNew) / tauPrev;
        const double c = 1.0 / std::sqrt(1.0 + bigTheta * bigTheta);
        const double tau = tauPrev * bigTheta * c;
        const double gamma = c * c * thetaPrev * thetaPrev;
        const double eta = alpha * c * c;

        // d := gamma d + eta g (d = 0 on the first step), sol := sol + d and
        // the next direction g := q + (rhoNew / rho) g, in one sweep; g is
        // only scratch when the iteration stops below.
        const double betaG = rho != 0.0 ? rhoNew / rho : 0.0;  // rho = 0 stops below
        const double z = s == 0 ? updateSolution<true>(n, gamma, eta, betaG, q, g, d, sol)
                                : updateSolution<false>(n, gamma, eta, betaG, q, g, d, sol);
        ++s;
        *steps = s;

        if (tau < lTol) break;
        if (rho == 0.0) break;

        // Running estimates of the Ritz value and eigen-residual of u + sol.
        delta = gamma * delta + eta * rho;
        beta -= delta;
        psi = gamma * (psi + phi);
        phi = gamma * gamma * phi + eta * eta * sigma;
        gammaSum += 2.0 * psi + phi;

        const double e = theta + (2.0 * beta + gammaSum) / (1.0 + z);
        const double bigE = (beta * beta + tau * tau) / (1.0 + z) - (e - theta) * (e - theta);
        const double eres = bigE < 0.0 ? tau / std::sqrt(1.0 + z) : std::sqrt(bigE);

        const double ratio = std::sqrt(tau / tauPrev);
        const double f = (ratio > 0.9878 ? ratio : 0.9878) * std::sqrt(1.0 + z);
        if (eres * f >= tau) break;
        const double ft = f * tau;
        if (eres < (ft > eTol ? ft : eTol)) break;
        if (pb->target == 'S' ? e > ePrev : e < ePrev) break;
        if (s >= stepCap) break;

        rho = rhoNew;
        thetaPrev = bigTheta;
        tauPrev = tau;
        ePrev = e;
    }
    return kEigOk;
}

}  // namespace zt
