#include "spreading.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace brindle::fingerprint {

Eigen::VectorXf loc_max(Eigen::VectorXf X, std::vector<std::int32_t>* indices) {
    const Eigen::Index L = X.size();
    // rises(c) = 1 when X[c] is not below its left neighbour; the first entry
    // is compared with itself and the end with a copy of the last entry, so
    // both ends count as rising unless they are NaN (every NaN test fails).
    auto rises = [&](Eigen::Index c) {
        const float left = X[c == 0 ? 0 : c - 1];
        const float here = X[c == L ? L - 1 : c];
        return here >= left ? 1.0f : 0.0f;
    };
    Eigen::VectorXf Y(L);
    float up = rises(0);
    for (Eigen::Index c = 0; c < L; ++c) {
        const float nextUp = rises(c + 1);
        Y[c] = (X[c] * up) * (1.0f - nextUp);
        up = nextUp;
    }
    for (Eigen::Index j = 0; j < L; ++j) {
        if (Y[j] != 0.0f) indices->push_back(static_cast<std::int32_t>(j));
    }
    return Y;
}

Eigen::VectorXf spreadSkirt(std::int32_t E) {
    const std::int32_t W = 4 * E;
    Eigen::VectorXf g(2 * W);
    for (std::int32_t i = 0; i < 2 * W; ++i) {
        const float x = static_cast<float>(-W + i);
        const float u = x / static_cast<float>(E);
        g[i] = std::exp(-0.5f * (u * u));
    }
    return g;
}

Eigen::VectorXf Spread2(Eigen::VectorXf X, std::int32_t E) {
    const std::int32_t W = 4 * E;
    const Eigen::VectorXf g = spreadSkirt(E);
    std::vector<std::int32_t> list;
    list.reserve(1000);
    X = loc_max(std::move(X), &list);
    const Eigen::Index L = X.size();
    Eigen::VectorXf Y = Eigen::VectorXf::Zero(L);
    for (const std::int32_t i : list) {
        // Only offsets inside the skirt can beat the zero floor.
        const Eigen::Index from = std::max<Eigen::Index>(0, i - W);
        const Eigen::Index to = std::min<Eigen::Index>(L, i + W);  // d <= W - 1
        for (Eigen::Index j = from; j < to; ++j) {
            const float candidate = X[i] * g[j - i + W];
            if (candidate > Y[j]) Y[j] = candidate;
        }
    }
    return Y;
}

Eigen::VectorXf vask_max_vec(Eigen::VectorXf a, Eigen::VectorXf b) {
    if (a.size() != b.size()) {
        std::cout << "mora da bidat ista dolzina vektorite!!!" << std::flush;
        std::exit(1);
    }
    for (Eigen::Index i = 0; i < a.size(); ++i) {
        if (!(a[i] >= b[i])) a[i] = b[i];
    }
    return a;
}

Eigen::VectorXf vask_max_zerovec(Eigen::VectorXf z, Eigen::VectorXf v) {
    const float floor = z[0];
    for (Eigen::Index i = 0; i < v.size(); ++i) {
        if (floor >= v[i]) v[i] = floor;
    }
    return v;
}

Eigen::VectorXf zalepi_vec(Eigen::VectorXf a, Eigen::VectorXf b) {
    if (b.size() == 0) return a;
    if (a.size() == 0) return b;
    Eigen::VectorXf out(a.size() + b.size());
    out << a, b;
    return out;
}

}  // namespace brindle::fingerprint
