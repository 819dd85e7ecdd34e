// Build tool: turns the drawn SVG pictures into the PNG images and ICO window icons that the
// program embeds. Usage: picture_maker SVG_DIR OUT_DIR (reads SVG_DIR/manifest.txt).
// Kept out of the program's library (which takes every *.cpp) by its extension.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>
#include <QtEndian>

#include <cstdio>

namespace {

// Draws the SVG stretched over the whole width by height area; a file that cannot be parsed gives
// a null image, which the caller can test.
QImage render(const QString& svg_file, int width, int height)
{
    QSvgRenderer renderer(svg_file);
    if (!renderer.isValid())
        return QImage();
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory, so it is cleared before painting; pixels the
    // drawing leaves alone stay transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    renderer.render(&painter);
    painter.end();
    return image;
}

// Appends the lowest size bytes of value, least significant first, whatever the machine's byte
// order: 40 in 4 bytes becomes 28 00 00 00 in hex.
void append_le(QByteArray& bytes, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

// A Windows icon of uncompressed 32-bit bitmaps, one per size.
QByteArray icon_file(const QString& svg_file)
{
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    QByteArray header, images;
    append_le(header, 0, 2);
    append_le(header, 1, 2);
    append_le(header, std::size(sizes), 2);
    // The pictures follow a 6-byte header and one 16-byte entry per size: 6 + 16 * 7 = 118, the
    // first picture's offset.
    const int data_start = 6 + 16 * int(std::size(sizes));
    for (const int size : sizes) {
        const QImage image = render(svg_file, size, size);
        QByteArray bitmap;
        // Mask rows hold one bit per pixel, padded to 4 bytes: size 16 gives 4 bytes, size 48
        // gives (79 / 32) * 4 = 8.
        const int mask_stride = ((size + 31) / 32) * 4;
        append_le(bitmap, 40, 4);
        append_le(bitmap, size, 4);
        append_le(bitmap, size * 2, 4);  // colour rows and mask rows
        append_le(bitmap, 1, 2);
        append_le(bitmap, 32, 2);
        append_le(bitmap, 0, 4);  // uncompressed
        append_le(bitmap, size * size * 4 + mask_stride * size, 4);
        for (int i = 0; i < 4; ++i)
            append_le(bitmap, 0, 4);
        // Bitmap rows run from the bottom up, hence the descending y.
        for (int y = size - 1; y >= 0; --y)
            for (int x = 0; x < size; ++x)
                append_le(bitmap, image.pixel(x, y), 4);  // 0xAARRGGBB stored as B, G, R, A
        bitmap.append(QByteArray(mask_stride * size, '\0'));  // alpha decides; the mask shows all

        // Width and height have one byte each, and the format writes 256 as 0.
        append_le(header, size == 256 ? 0 : size, 1);
        append_le(header, size == 256 ? 0 : size, 1);
        append_le(header, 0, 1);
        append_le(header, 0, 1);
        append_le(header, 1, 2);
        append_le(header, 32, 2);
        append_le(header, bitmap.size(), 4);
        // The offset is taken before this bitmap is appended. Size 16 takes 40 + 1024 + 64 = 1128
        // bytes, so size 24 starts at 118 + 1128 = 1246.
        append_le(header, data_start + images.size(), 4);
        images += bitmap;
    }
    return header + images;
}

// A short write counts as a failure, just like a file that cannot be opened.
bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char* argv[])
{
    // Must be set before the application object, which picks its platform plugin when constructed;
    // offscreen lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Counted after Qt has removed the options it recognises from argc. Status 2 means wrong
    // usage, 1 a file that could not be read or made.
    if (argc != 3) {
        std::fprintf(stderr, "usage: picture_maker SVG_DIR OUT_DIR\n");
        return 2;
    }
    const QDir svg_dir(QString::fromLocal8Bit(argv[1]));
    const QDir out_dir(QString::fromLocal8Bit(argv[2]));
    out_dir.mkpath(QStringLiteral("images"));
    out_dir.mkpath(QStringLiteral("icons"));
    QFile manifest(svg_dir.filePath(QStringLiteral("manifest.txt")));
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(manifest.fileName()));
        return 1;
    }
    QTextStream lines(&manifest);
    while (!lines.atEnd()) {
        const QStringList fields = lines.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Blank lines and lines without exactly four fields are skipped; svg and ico lines need
        // the two size fields too, though they go unused.
        if (fields.size() != 4)
            continue;
        const QString& name = fields[0];
        const QString& kind = fields[1];
        bool ok = true;
        if (kind == QLatin1String("svg")) {
            // QFile::copy refuses to overwrite, so the result of an earlier run goes first.
            QFile::remove(out_dir.filePath("images/" + name));
            ok = QFile::copy(svg_dir.filePath(name), out_dir.filePath("images/" + name));
        } else if (kind == QLatin1String("png")) {
            // The source is the full name plus .svg, so x.png is drawn from x.png.svg.
            const QImage image = render(svg_dir.filePath(name + ".svg"), fields[2].toInt(), fields[3].toInt());
            ok = !image.isNull() && image.save(out_dir.filePath("images/" + name), "PNG");
        } else if (kind == QLatin1String("ico")) {
            ok = write_file(out_dir.filePath("icons/" + name), icon_file(svg_dir.filePath(name + ".svg")));
        }
        if (!ok) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(name));
            return 1;
        }
    }
    return 0;
}
