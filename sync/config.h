// Values fixed when the program is built (see config.cmake); nothing changes them at run time.
#pragma once

namespace config {

extern const char* const GLOBAL_SERVICE_BASE_URL;  // absolute URL ending in "/api/"
extern const char* const VERSION;                  // MAJOR_VERSION "." MINOR_VERSION
extern const char* const MAJOR_VERSION;
extern const char* const MINOR_VERSION;
extern const char* const APP_NAME;
extern const char* const ENV;                 // "dev", "test", "prod" or "uat"
extern const char* const SYNC_COMMIT_ID;      // 40 lower-case hex digits
extern const char* const SYNC_SDK_COMMIT_ID;  // 40 lower-case hex digits
extern const char* const BUILD_NUMBER;
extern const char* const STAGE;  // pre-release tag, empty for a release

// True in the packaged program that users run, false in a development build.
extern const bool COMPILED_CODE;

}  // namespace config
