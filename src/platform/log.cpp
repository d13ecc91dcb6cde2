/*
 * Sends each line to the sink if one is set, else to syslog and, when verbose, to standard error.
 * One mutex guards the settings and the output, so lines from several threads do not mix.
 */
#include "log.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace brindle::log {
namespace {

struct State {
    std::mutex mutex;
    bool verbose = false;
    Sink sink;
};

State& state() {
    static State s;
    return s;
}

std::string vformat(const char* fmt, va_list args) {
    va_list copy;
    // Measuring uses up a va_list, so it works on a copy and leaves args for the real formatting.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (length <= 0) return {};
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), fmt, args);
    return std::string(buffer.data(), static_cast<size_t>(length));
}

}  // namespace

void open(const char* ident) { openlog(ident, LOG_PID, LOG_USER); }

void setVerbose(bool verbose) {
    std::lock_guard lock(state().mutex);
    state().verbose = verbose;
}

bool verbose() {
    std::lock_guard lock(state().mutex);
    return state().verbose;
}

void setSink(Sink sink) {
    std::lock_guard lock(state().mutex);
    state().sink = std::move(sink);
}

void line(const std::string& text) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // The sink runs with the mutex held, so it must not call back into the functions here that
    // lock it.
    if (s.sink) {
        s.sink(text);
        return;
    }
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    syslog(LOG_NOTICE, "%s", text.c_str());
    if (s.verbose) {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    }
}

void linef(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = vformat(fmt, args);
    va_end(args);
    line(text);
}

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = vformat(fmt, args);
    va_end(args);
    return text;
}

}  // namespace brindle::log
