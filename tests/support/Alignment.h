#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace kolu::test
{
/** The lag (0 to maxLag samples) at which the output matches the input best: the largest normalised
    cross-correlation of output[k + lag] with input[k], taken from the sample `from` of the input on. */
inline int delayByCrossCorrelation (const std::vector<float>& input, const std::vector<float>& output, int maxLag,
                                    std::size_t from = 0)
{
    int best = -1;
    double bestScore = -2.0;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double product = 0.0, inputEnergy = 0.0, outputEnergy = 0.0;
        for (std::size_t k = from; k + (std::size_t) lag < output.size() && k < input.size(); ++k)
        {
            const double x = input[k], y = output[k + (std::size_t) lag];
            product += x * y;
            inputEnergy += x * x;
            outputEnergy += y * y;
        }
        const double score =
            inputEnergy > 0.0 && outputEnergy > 0.0 ? product / std::sqrt (inputEnergy * outputEnergy) : -1.0;
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}
} // namespace kolu::test
