// Crash reports: on a fatal signal the process writes a text report (signal, fault
// address, call stack) into "dump/pending" under the application support path, then dies
// as it would have without the handler.
//
// InitializeCrashpad runs once on the start-up thread, after SetAppSupportPath.
#pragma once

// Prepares the report folder and installs the signal handlers; true when they are in place.
// Without them the engine keeps working, only without crash reports.
bool InitializeCrashpad();
