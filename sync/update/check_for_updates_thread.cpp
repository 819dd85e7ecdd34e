#include "update/check_for_updates_thread.h"

// The version service is not asked yet: every check reports no update.
void CheckForUpdatesThread::run()
{
    res = {false, std::nullopt};
}
