// The descriptors the process was given by whoever started it, noted before the door opens
// any of its own, and the door's own long-lived descriptors kept above the numbers hosts
// hand to doors, so that a handle in a drop file can only ever name one the host passed.
// Holds the set noted.
#pragma once

// The door's own descriptors sit at or above this number.
inline constexpr int OwnDescriptorBase = 100;

// Once, first thing in main: every descriptor open now was inherited.
void NoteInheritedDescriptors();
// Back to nothing noted (a test that noted them).
void ForgetInheritedDescriptors();
// True when fd was open at the start (and always when nothing was noted: tests, tools).
bool InheritedDescriptor(int fd);
// fd moved to OwnDescriptorBase or above (close-on-exec); the old number is closed. fd as it
// was when it cannot be moved, or is -1.
int AboveHostDescriptors(int fd);
