// The common package in one include: the engine bridge, the process-wide managers, the
// translation mixin and the widget utilities the views use. Value sets and records come from
// common/models.h.
#pragma once

#include "common/sync_sdk_wrapper.h"
#include "common/managers.h"
#include "common/i18n_extensions.h"
#include "common/widget_extension.h"
#include "common/validator.h"
