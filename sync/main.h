#pragma once

// Starts the program: application object, main window, event loop. Returns the exit code.
int run_main(int argc, char* argv[]);
