#include "config.h"

// Only this file sees the generated values, so a new revision rebuilds one file.
#include "config_values.h"

namespace config {

const char* const GLOBAL_SERVICE_BASE_URL = VELMORA_CFG_GLOBAL_SERVICE_BASE_URL;
const char* const VERSION = VELMORA_CFG_VERSION;
const char* const MAJOR_VERSION = VELMORA_CFG_MAJOR_VERSION;
const char* const MINOR_VERSION = VELMORA_CFG_MINOR_VERSION;
const char* const APP_NAME = VELMORA_CFG_APP_NAME;
const char* const ENV = VELMORA_CFG_ENV;
const char* const SYNC_COMMIT_ID = VELMORA_CFG_SYNC_COMMIT_ID;
const char* const SYNC_SDK_COMMIT_ID = VELMORA_CFG_SYNC_SDK_COMMIT_ID;
const char* const BUILD_NUMBER = VELMORA_CFG_BUILD_NUMBER;
const char* const STAGE = VELMORA_CFG_STAGE;
const bool COMPILED_CODE = VELMORA_CFG_COMPILED_CODE;

}  // namespace config
