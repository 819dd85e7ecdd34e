#include "utils.h"

#include <QStandardPaths>

namespace utils {

QString application_data_path()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

}  // namespace utils
