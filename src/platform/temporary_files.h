// Our temporary files, so that nothing is left behind. Each one is tracked
// from its creation until it is renamed into place or removed; on SIGINT,
// SIGTERM or SIGHUP the tracked files are removed before the process ends
// with that signal. Each is also locked (flock) while a process owns it, so a
// later run can tell files abandoned by a killed process from live ones.
#pragma once

#include <string>

namespace brindle::platform {

// Tracks `path`; returns its slot, or -1 when every slot is taken (the file
// is then only cleaned up by its owner or by a later run).
int trackTemporaryFile(const std::string& path);
// Stops tracking a slot (call after the file was renamed or removed). -1 is ignored.
void untrackTemporaryFile(int slot);
// Stops tracking every slot that holds `path`.
void untrackTemporaryFile(const std::string& path);

// Removes every tracked file, then restores the default action and raises the
// signal again, for SIGINT, SIGTERM and SIGHUP. Call once, early in main.
void removeTemporaryFilesOnSignals();

// A new temporary file: `before` + six random letters or digits + `after`,
// created exclusively (mode 0600), tracked and held. The name is tracked
// before the file exists, so no signal finds it on disk but unknown to the
// handler. Returns the descriptor (-1 with errno set on failure); *path and
// *slot receive the name and its slot.
int createTemporaryFile(const std::string& before, const std::string& after, std::string* path,
                        int* slot);

// Marks an open temporary file as owned by this process for as long as the
// descriptor stays open. False when another process holds it.
bool holdTemporaryFile(int fd);

// Whether a live process (this one included) holds the file at `path`
// (holdTemporaryFile).
bool isHeld(const std::string& path);

// Removes `path` if it is a regular file of this user that no live process
// holds (holdTemporaryFile). Returns whether it was removed.
bool removeIfAbandoned(const std::string& path);

}  // namespace brindle::platform
