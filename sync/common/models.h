// The shared records and value sets: settings, sync groups, choice lists, tags, update answers.
#pragma once

#include "common/enums.h"
#include "common/group_model.h"
#include "common/list_model.h"
#include "common/records.h"
#include "common/settings_records.h"
