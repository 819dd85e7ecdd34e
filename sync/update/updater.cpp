#include "update/updater.h"

namespace updater {

void init_application() {}

}  // namespace updater
