// The process-wide managers: stored options, sync groups, interface language, open dialogs.
#pragma once

#include "common/configuration_manager.h"
#include "common/dialog_manager.h"
#include "common/group_manager.h"
#include "common/language_manager.h"
