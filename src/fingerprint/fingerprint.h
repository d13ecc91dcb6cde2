// The fingerprint extraction API in one include: from 16-bit PCM to a clip's
// landmark list, and the stages it is built from.
#pragma once

#include "compose_ints.h"
#include "landmark_core.h"
#include "par.h"
#include "pcm_chunking.h"
#include "peaks.h"
#include "spectrogram.h"
#include "spreading.h"

namespace brindle::fingerprint {

}  // namespace brindle::fingerprint
