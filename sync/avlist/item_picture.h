// The picture area of a list row or grid tile: the file's first frame, cropped to the view's
// aspect and given rounded corners, or a default picture; the marks lie over it.
#pragma once

#include <QPixmap>
#include <QSize>

class MediaFileInfo;
class QLabel;
class QWidget;

namespace item_picture {

inline constexpr QSize ListSize{164, 122};
inline constexpr QSize GridSize{108, 80};
// Width : height of the crops.
inline constexpr double ListRatio = 1.3442622950819672;
inline constexpr double GridRatio = 1.35;

// The picture of a file, width pixels wide: the audio default for a file without video, the
// video default for a video without pixels, else the first frame cropped towards
// aspect_ratio with corners of radius 4. A frame with a zero side is a null pixmap; a buffer
// too short for its sides is never read and gives the video default.
QPixmap item_pixmap(const MediaFileInfo& record, int width, double aspect_ratio);

// A resource picture scaled smoothly to width pixels, scaled once and then shared by every
// item that shows it: rows and tiles are built again each time they come near the viewport.
QPixmap scaled_resource(const QString& resource, int width);

// A fixed-size label showing picture centred with band pixels around it, carrying an empty
// vertical layout (margins 0) for the marks.
QLabel* picture_label(const QPixmap& picture, int band, QWidget* parent);

}  // namespace item_picture
