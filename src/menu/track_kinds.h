// What kinds of track a media file holds, as the menu decision counts them: a
// picture track that is no cover art, and a sound track.
#pragma once

namespace brindle::ext {

struct TrackKinds {
    bool video = false;
    bool audio = false;
};

}  // namespace brindle::ext
