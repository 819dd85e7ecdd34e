#pragma once

#include <QString>

namespace utils {

// Qt's writable application-data location; the folder is not created.
QString application_data_path();

}  // namespace utils
