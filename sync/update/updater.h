// The in-app updater's module functions.
#pragma once

namespace updater {

// Run before every update check: on Windows it replaces a leftover updater executable beside
// the program; elsewhere there is nothing to do.
void init_application();

}  // namespace updater
