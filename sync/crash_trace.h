// Call traces of errors, taken where they are thrown: by the time a handler catches an error the
// frames that raised it are gone, so every throw keeps its return addresses (a few hundred
// nanoseconds) and they are turned into files and lines only when an error reaches the hook.
#pragma once

#include <QString>

namespace crash_trace {

// The last error thrown on this thread, as a traceback: "Traceback (most recent call last):",
// then one entry per frame from the outermost frame of the program's own code that the error
// left down to the throw ("  File "<file>", line <n>, in <function>"), then "<type>: <message>".
// Frames of the catching code are left out. Call it inside the catch block.
QString traceback(const QString& type, const QString& message);

// The file and line of a traceback's first (outermost) entry; false when it has none.
bool outermost_entry(const QString& traceback, QString* file, int* line);

}  // namespace crash_trace
