#include "export/fcpxml_export.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include <stdlib.h>

#include "app_log.h"
#include "common/exportPieces.h"

namespace {

// Removes the folder with what is left in it; reports what could not be removed.
std::error_code remove_staging(const std::string& folder)
{
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    export_pieces::forget(folder);
    return error;
}

}  // namespace

FcpXmlRepairReport export_fcpxml_atomically(const QString& file_path, const std::function<int(const QString&)>& save)
{
    const std::string target = file_path.toStdString();
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

    // Exclusive and owner only; registered as an unfinished export's piece until it is removed.
    std::string staging = (folder.empty() ? std::string() : folder) + "/.fcpxml-XXXXXX";
    if (!export_pieces::make(true, staging, [](std::string& path) { return ::mkdtemp(path.data()) != nullptr; }))
        throw std::system_error(errno, std::generic_category(), "cannot create a staging folder in " + folder);

    const std::string staged = staging + "/" + name;
    FcpXmlRepairReport report;
    try {
        const int result = save(QString::fromStdString(staged));
        if (result != 0)
            throw std::runtime_error("Final Cut export failed: SDK returned " + std::to_string(result));
        report = repair_fcpxml(QString::fromStdString(staged));
        if (std::rename(staged.c_str(), target.c_str()) != 0)
            throw std::system_error(errno, std::generic_category(), "cannot move the export onto " + target);
    } catch (...) {
        // The first error is the one reported; a staging folder left behind is only logged.
        if (const std::error_code left = remove_staging(staging))
            app_log::error("staging folder {} left behind: {}", staging, left.message());
        throw;
    }
    if (const std::error_code left = remove_staging(staging))
        app_log::error("staging folder {} left behind: {}", staging, left.message());
    return report;
}
