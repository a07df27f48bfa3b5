// The program's start as one call: what main() does, so that the executable
// and the end-to-end tests run the very same start-up.
#pragma once

// Makes the application object, registers the pages built so far, runs the
// program on the arguments (the first being the program) in the current
// folder, and returns its exit code. Once per process, on its main thread.
int RunProgram(int argc, char** argv);
