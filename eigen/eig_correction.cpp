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
        pb->normEstimate < 1e12 ? pb->normEstimate * pb->tolerance / 1.8 : 0.01 * rn;
    const double eTol = pb->nev > 1 ? (lTol > 0.1 * rn ? lTol : 0.1 * rn) : lTol;

    blas::copy(n, r, q);
    blas::copy(n, r, g);
    double rho = blas::dot(n, r, r);
    double tauPrev = rn, thetaPrev = 0.0, ePrev = theta;
    double delta = 0.0, beta = 0.0, phi = 0.0, psi = 0.0, gammaSum = 0.0;
    int32_t s = 0;
    *steps = 0;

    for (;;) {
        // w := (I - uu')(A - theta I) g; g stays orthogonal to u.
        const int32_t st = Eig_Product(pb, g, w);
        if (st != 0) return st;
        blas::axpy(n, -theta, g, w);
        blas::axpy(n, -blas::dot(n, u, w), u, w);

        const double sigma = blas::dot(n, g, w);
        if (sigma == 0.0) break;
        const double alpha = rho / sigma;
        if (std::fabs(alpha) < kAlphaSmall || std::fabs(alpha) > kAlphaLarge) break;

        blas::axpy(n, -alpha, w, q);
        const double bigTheta = blas::nrm2(n, q) / tauPrev;
        const double c = 1.0 / std::sqrt(1.0 + bigTheta * bigTheta);
        const double tau = tauPrev * bigTheta * c;
        const double gamma = c * c * thetaPrev * thetaPrev;
        const double eta = alpha * c * c;

        if (s == 0) {
            for (int32_t i = 0; i < n; ++i) d[i] = 0.0;
            for (int32_t i = 0; i < n; ++i) sol[i] = 0.0;
        } else {
            blas::scal(n, gamma, d);
        }
        blas::axpy(n, eta, g, d);
        blas::axpy(n, 1.0, d, sol);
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

        const double z = blas::dot(n, sol, sol);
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

        const double rhoNew = blas::dot(n, q, q);
        blas::scal(n, rhoNew / rho, g);
        blas::axpy(n, 1.0, q, g);
        rho = rhoNew;
        thetaPrev = bigTheta;
        tauPrev = tau;
        ePrev = e;
    }
    return 0;
}

}  // namespace zt
