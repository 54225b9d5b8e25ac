#pragma once
// How a session ends the application: SIGTERM (logout, shutdown, `kill`), SIGINT (Ctrl+C in a terminal)
// and SIGHUP (the terminal or session went away). A signal handler may do almost nothing, so each of the
// three only writes its number into a pipe; the event loop watches the pipe's other end and runs the
// same orderly quit as the Quit command. Installed once, before any thread starts. Until the event loop
// is about to run there is nothing to stop in order and nobody to read the pipe (the start-up may be
// waiting on a file), so until started() a stop signal ends the program at once, as if none were caught.
namespace vt::StopSignals {

// Installs the handlers and returns the end to watch (non-blocking), or -1 when no pipe could be made
// (the signals then keep their default action). A second call returns the same end.
int install();
// From now on a stop signal is handed to the pipe instead of ending the program.
void started();
// Empties the pipe; true when at least one stop signal had arrived.
bool drain(int fd);

}  // namespace vt::StopSignals
