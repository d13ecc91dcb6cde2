// The system log: every diagnostic line of the extension and the host goes to
// the journal through syslog(3). With verbose on, the same lines also go to
// standard error; tests can capture them with a sink.
#pragma once

#include <functional>
#include <string>

namespace brindle::log {

// Names the program in the journal ("dubext", "dubhost"). Call once at start.
void open(const char* ident);

// Also write every line to standard error.
void setVerbose(bool verbose);
// Whether lines also go to standard error (for a program started on our behalf).
bool verbose();

// Replaces the destination of the lines (nullptr restores the system log).
// Meant for tests, which compare the exact texts.
using Sink = std::function<void(const std::string&)>;
void setSink(Sink sink);

// One line, as given.
void line(const std::string& text);

// One line from a printf-style format. Callers write "%s" where a log format
// shows an object, and pass its text.
void linef(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf-style formatting into a string.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace brindle::log
