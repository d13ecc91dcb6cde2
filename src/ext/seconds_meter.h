// How many seconds of media a group of workers has got through: each part
// (one file's extraction, one movie's export) reports its own position from
// its own thread, and the progress display reads the sum against the total.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace brindle::ext {

class SecondsMeter {
public:
    // A new part of `totalSeconds` (0 when its length is unknown); returns its number.
    size_t addPart(double totalSeconds);
    // The part has got to `seconds`, counted within its own total. A part
    // that starts again (an export written a second time) may go back.
    void reached(size_t part, double seconds);
    // The part is over, whether it got to its end or not.
    void finish(size_t part);

    struct Reading {
        double done = 0;
        double total = 0;
    };
    Reading read() const;

private:
    struct Part {
        double done = 0;
        double total = 0;
    };
    mutable std::mutex mutex_;
    std::vector<Part> parts_;
};

}  // namespace brindle::ext
