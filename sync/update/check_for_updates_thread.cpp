#include "update/check_for_updates_thread.h"

void CheckForUpdatesThread::run()
{
    res = Updater::instance()->check_for_updates();
}
