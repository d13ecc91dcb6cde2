// The landmark matcher: pairs the landmarks of two clips by hash, proposes the
// most frequent time differences as candidate offsets and tests each inside
// the stretch where the clips overlap, to decide whether and how they align.
#pragma once

#include <cstdint>
#include <iostream>
#include <vector>

#include "par.h"
#include "rezult_pair.h"

namespace brindle::fingerprint {

// Landmark order by hash word, ascending.
inline bool sporedi(const par& a, const par& b) { return a.hash < b.hash; }

// Compares clip A's landmark list with clip B's; the lengths are the clips'
// lengths in landmark frames. On a sync, *offsetOut receives (time of a sound
// in B) − (time of the same sound in A) in frames and *strengthOut a non-zero
// strength; without one both receive 0. Offset 0 (the clips start together)
// is a sync too when the pairs at offset 0 outnumber every other offset's and
// pass the same tests; it is told from "no sync" by its strength. *varianceOut receives the chosen
// candidate's variance (300 × syncStrength when candidates existed but none
// qualified) and is left alone when there was no candidate at all. Progress
// lines go to `out`. Returns the pairs of equal hashes, in offset order, after
// snapping to the candidates.
std::vector<rezultPair> proveri_new(float syncStrength, std::vector<par> listA, std::vector<par> listB,
                                    std::uint64_t lengthA, std::uint64_t lengthB, float* offsetOut,
                                    float* strengthOut, float* varianceOut, std::ostream& out = std::cout);

}  // namespace brindle::fingerprint
