// A door the benchmarks start as a BBS would, with the caller on a socket: what the forked
// child sets up before the exec.
#pragma once

#include <fcntl.h>
#include <unistd.h>

// Standard input, output and error on /dev/null, and the caller's end of the socket as
// descriptor 3, open across the exec.
inline void CallerOnDescriptor3(int callerEnd) {
  const int none = ::open("/dev/null", O_RDWR);
  dup2(none, STDIN_FILENO);
  dup2(none, STDOUT_FILENO);
  dup2(none, STDERR_FILENO);
  if (callerEnd == 3)
    fcntl(3, F_SETFD, 0);
  else
    dup2(callerEnd, 3);  // the copy does not close on exec
}
