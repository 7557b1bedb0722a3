// TSPLIB95 instances for the travelling salesman's benches and tests: a
// reader of the forms they use (EUC_2D, GEO, ATT and EXPLICIT in the layouts
// FULL_MATRIX, UPPER_ROW, LOWER_ROW, UPPER_DIAG_ROW, LOWER_DIAG_ROW) and the
// published optima listed beside the benches' files ("name optimum" a line
// in optima.txt).  The benches' folder is $ZTARBO_TSPLIB, else the shared
// one.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tsplib {

inline std::string folder() {
    const char *dir = std::getenv("ZTARBO_TSPLIB");
    return dir != nullptr && *dir != '\0' ? dir : "/work/shared/tsplib";
}

// Entry (i, j) of an n x n row-major matrix.
inline size_t cell(int32_t i, int32_t j, int32_t n) {
    return static_cast<size_t>(i) * static_cast<size_t>(n) + static_cast<size_t>(j);
}

struct Instance {
    std::string name;
    int32_t n = 0;  // 0: missing or of a form the reader does not know
    bool directed = false;
    std::string layout;     // EDGE_WEIGHT_FORMAT; empty for coordinates
    std::vector<double> w;  // n x n, row-major; w[i * n + i] unused
    double at(int32_t i, int32_t j) const { return w[cell(i, j, n)]; }
};

inline double nint(double x) { return std::floor(x + 0.5); }

inline double geoRadians(double x) {
    const double deg = std::trunc(x);
    return 3.141592 * (deg + 5.0 * (x - deg) / 3.0) / 180.0;
}

// Reads the file at path, an asymmetric instance when directed; n stays 0
// when the file is missing or of a form the reader does not know.
inline Instance readFile(const std::string &path, bool directed) {
    Instance out;
    out.directed = directed;
    std::ifstream in(path);
    if (!in) return out;
    std::string line, type, format;
    int32_t n = 0;
    bool coords = false, weights = false;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        auto value = [&] {
            std::istringstream v(colon == std::string::npos ? "" : line.substr(colon + 1));
            std::string word;
            v >> word;
            return word;
        };
        if (line.rfind("DIMENSION", 0) == 0) n = std::stoi(value());
        else if (line.rfind("EDGE_WEIGHT_TYPE", 0) == 0) type = value();
        else if (line.rfind("EDGE_WEIGHT_FORMAT", 0) == 0) format = value();
        else if (line.rfind("NODE_COORD_SECTION", 0) == 0) {
            coords = true;
            break;
        } else if (line.rfind("EDGE_WEIGHT_SECTION", 0) == 0) {
            weights = true;
            break;
        }
    }
    if (n <= 0) return out;
    std::vector<double> w(cell(n, 0, n), 0.0);
    auto set = [&](int32_t i, int32_t j, double v) {
        w[cell(i, j, n)] = v;
        if (!out.directed) w[cell(j, i, n)] = v;
    };
    if (coords) {
        std::vector<double> xs(static_cast<size_t>(n)), ys(static_cast<size_t>(n));
        auto x = [&](int32_t k) -> double & { return xs[static_cast<size_t>(k)]; };
        auto y = [&](int32_t k) -> double & { return ys[static_cast<size_t>(k)]; };
        for (int32_t k = 0; k < n; ++k) {
            int32_t id = 0;
            if (!(in >> id >> x(k) >> y(k))) return out;
        }
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = i + 1; j < n; ++j) {
                const double dx = x(i) - x(j), dy = y(i) - y(j);
                double d = 0.0;
                if (type == "EUC_2D") {
                    d = nint(std::sqrt(dx * dx + dy * dy));
                } else if (type == "ATT") {
                    const double r = std::sqrt((dx * dx + dy * dy) / 10.0);
                    const double t = nint(r);
                    d = t < r ? t + 1.0 : t;
                } else if (type == "GEO") {
                    const double q1 = std::cos(geoRadians(y(i)) - geoRadians(y(j)));
                    const double q2 = std::cos(geoRadians(x(i)) - geoRadians(x(j)));
                    const double q3 = std::cos(geoRadians(x(i)) + geoRadians(x(j)));
                    d = std::floor(6378.388 * std::acos(0.5 * ((1.0 + q1) * q2 - (1.0 - q1) * q3)) +
                                   1.0);
                } else {
                    return out;
                }
                set(i, j, d);
            }
    } else if (weights && type == "EXPLICIT") {
        auto next = [&](double *v) { return static_cast<bool>(in >> *v); };
        double v = 0.0;
        if (format == "FULL_MATRIX") {
            for (int32_t i = 0; i < n; ++i)
                for (int32_t j = 0; j < n; ++j) {
                    if (!next(&v)) return out;
                    if (i != j) w[cell(i, j, n)] = v;
                }
        } else {
            const bool upper = format.rfind("UPPER", 0) == 0;
            const bool diag = format.find("DIAG") != std::string::npos;
            if (!upper && format.rfind("LOWER", 0) != 0) return out;
            for (int32_t i = 0; i < n; ++i) {
                const int32_t from = upper ? (diag ? i : i + 1) : 0;
                const int32_t to = upper ? n : (diag ? i + 1 : i);
                for (int32_t j = from; j < to; ++j) {
                    if (!next(&v)) return out;
                    if (i != j) set(i, j, v);
                }
            }
        }
    } else {
        return out;
    }
    out.n = n;
    out.layout = coords ? "" : format;
    out.w = std::move(w);
    return out;
}

// Reads name.tsp or name.atsp from the folder.
inline Instance read(const std::string &name) {
    const std::string stem = folder() + "/" + name;
    Instance out = readFile(stem + ".tsp", false);
    if (out.n == 0 && !std::ifstream(stem + ".tsp")) out = readFile(stem + ".atsp", true);
    out.name = name;
    return out;
}

// The published optimum of an instance, 0 when not listed.
inline double optimum(const std::string &name) {
    std::ifstream in(folder() + "/optima.txt");
    std::string key;
    double value = 0.0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        if (words >> key >> value && key == name) return value;
    }
    return 0.0;
}

}  // namespace tsplib
