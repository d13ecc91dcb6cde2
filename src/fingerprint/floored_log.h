// The spectrogram's natural logarithm with its floor: log(max(floor, x)) over
// a stretch of magnitudes, every result the C library's logf gives, to the bit.
#pragma once

#include <cstddef>

namespace brindle::fingerprint {

// values[i] = std::log(values[i] < floor ? floor : values[i]) for i < count.
// Where the processor has AVX2 and FMA (where glibc's logf runs its FMA
// variant), eight at a time with that variant's own steps; elsewhere, and for
// any group with an argument outside its main path, std::log itself.
void flooredLogs(float* values, std::size_t count, float floor);

// The same, one std::log call per value: the oracle the tests hold the fast
// version to.
void flooredLogsPlainly(float* values, std::size_t count, float floor);

}  // namespace brindle::fingerprint
