#include "resource/fonts.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QResource>

namespace resource {

QList<int> add_application_fonts()
{
    QList<int> ids;
    for (const char* path : FONT_FILES) {
        const QResource font(QString::fromLatin1(path));
        // QFile would read a copy of every byte; the font database parses the data in place.
        const QByteArray data = font.isValid() && font.compressionAlgorithm() == QResource::NoCompression
                                    ? QByteArray::fromRawData(reinterpret_cast<const char*>(font.data()),
                                                              qsizetype(font.size()))
                                    : QByteArray();
        ids.append(data.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(data));
    }
    return ids;
}

}  // namespace resource
