// The info box of an imported file; every text is fixed English, read from the record when built.
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "avlist/av_item_mixin.h"
#include "avlist/fixed_text_label.h"
#include "avlist/painted_items.h"
#include "components/dot.h"
#include "utils.h"

namespace {

// The object name is what the style sheets select a label by, so two labels with the same name
// look alike. Without a parent the label belongs to no widget until the layout holding it is set
// on one.
QLabel* text_label(const QString& text, const char* object_name, QWidget* parent = nullptr)
{
    // Plain text: names and codecs come from files.
    auto* label = new FixedTextLabel(text, parent);
    label->setObjectName(QString::fromLatin1(object_name));
    return label;
}

QString two_decimals(double value) { return QString::number(value, 'f', 2); }

// The font and colour a label of that object name takes among the item's children, as the
// style sheets give them: a list row draws its fixed lines as such labels would look. One
// label is asked per name and kept on the item's parent, which all rows of a list share.
struct TextLook {
    QFont font;
    QColor colour;
};

// The first call for a name builds a short-lived label under the item, so that rules depending on
// its ancestors apply, and stores the result as two dynamic properties of the item's parent. Later
// calls read them back. Nothing here clears them, so a style sheet changed afterwards does not
// reach rows built later under the same parent. An item without a parent is measured anew on each
// call.
TextLook label_look(QWidget* item, const char* object_name)
{
    QWidget* context = item->parentWidget();
    const QByteArray font_key = QByteArrayLiteral("_label_font_") + object_name;
    const QByteArray colour_key = QByteArrayLiteral("_label_colour_") + object_name;
    if (context && context->property(font_key.constData()).isValid())
        return {context->property(font_key.constData()).value<QFont>(),
                context->property(colour_key.constData()).value<QColor>()};
    QLabel probe(item);
    probe.setObjectName(QString::fromLatin1(object_name));
    // A style sheet normally takes hold when a widget is first shown. This probe never is, so
    // without polishing it here its font and palette would be the unstyled ones.
    probe.ensurePolished();
    const TextLook look{probe.font(), probe.palette().color(probe.foregroundRole())};
    if (context) {
        context->setProperty(font_key.constData(), look.font);
        context->setProperty(colour_key.constData(), look.colour);
    }
    return look;
}

QString basic_info_text(const MediaFileInfo& record)
{
    const QString size = utils::formatted_file_size(double(record.fileSize));
    // The duration is counted at the rate sdk() reports, not at one of the file's own rates.
    QString duration = QString::fromStdString(record.getDurationTimecodeString(float(sdk()->fps())));
    if (duration.isEmpty())
        duration = QStringLiteral("--:--:--:--");
    const QString date = utils::convert_utc_to_local(QString::fromStdString(record.originalCreationDate));
    QString text = size + QStringLiteral(" | Duration ") + duration + QStringLiteral(" | ") + date;
    // A count of 3 puts "3 files " in front of the size; with 0 the line begins with the size
    // itself.
    if (record.r3dFileListCount > 0)
        text = QString::number(record.r3dFileListCount) + QStringLiteral(" files ") + text;
    return text;
}

}  // namespace

QString status_colors(int status)
{
    // Any value other than Success and Pending takes the colour of Failed.
    switch (status) {
    case InfoStatus::Success:
        return QStringLiteral("#0ACC6B");
    case InfoStatus::Pending:
        return QStringLiteral("#FFBF00");
    default:
        return QStringLiteral("#FE4843");
    }
}

// The whole rates listed below get two decimals and other rates their shortest form: 25 gives
// "25.00fps", 48 gives "48.0fps" and 23.976 gives "23.98fps". A missing rate and a rate of 0 read
// the same.
QString format_fps(std::optional<double> fps)
{
    if (!fps || *fps == 0)
        return QStringLiteral("fps not set");
    // Rounded to two decimals on the exact binary value, ties to even, as printf does.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", *fps);
    const double rounded = std::strtod(buffer, nullptr);
    // Truncating instead of rounding leaves 29.97 at 29 and 59.94 at 59, outside the listed rates,
    // so they keep their decimals.
    const long long integer = static_cast<long long>(std::trunc(rounded));
    QString text;
    if (integer == 24 || integer == 25 || integer == 30 || integer == 50 || integer == 60) {
        text = QString::number(integer) + QStringLiteral(".00");
    } else {
        // The shortest form of 48 is "48", which then gets ".0", while "23.98" already has its
        // point. The test for "e" keeps ".0" from being appended to an exponent.
        text = QString::number(rounded, 'g', QLocale::FloatingPointShortest);
        if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
            text += QStringLiteral(".0");
    }
    return text + QStringLiteral("fps");
}

// The result is the timecode, " DF " for drop frame, then the rate in brackets, as in
// "01:00:00:00(25.00fps)".
QString AVItemMixin::file_tc_content() const
{
    if (!has_file_tc())
        return QStringLiteral("No File-Timecode found");
    QString tc = QString::fromStdString(media_info->getOffsetTimecodeString(DoubleTimecodeMode::FileTC));
    const double fps = media_info->timeCode.fileTcFPS;
    // From 100 fps on, frame numbers can need three digits, so the last field is padded with
    // zeros: "01:02:03:07" at 120 fps becomes "01:02:03:007". A semicolon is looked for first
    // because a text may hold both separators, with the semicolon before the frames. Text without
    // a separator stays as it is.
    if (std::nearbyint(fps) >= 100) {
        const QChar separator = tc.contains(QLatin1Char(';')) ? QLatin1Char(';') : QLatin1Char(':');
        const qsizetype at = tc.lastIndexOf(separator);
        if (at >= 0)
            tc = tc.left(at + 1) + tc.mid(at + 1).rightJustified(3, QLatin1Char('0'));
    }
    const QString df = media_info->timeCode.isDF ? QStringLiteral(" DF ") : QString();
    const QString rate = fps == 0 ? QStringLiteral("fps not set") : two_decimals(fps) + QStringLiteral("fps");
    return tc + df + QLatin1Char('(') + rate + QLatin1Char(')');
}

// The test looks at the stored audioTC string, but the text is formatted from
// getOffsetAudioTimecodeDouble at the audio timecode's rate, so it need not equal what audio_tc()
// returns.
QString AVItemMixin::audio_tc_content() const
{
    if (!has_audio_tc())
        return QStringLiteral("No Audio-Timecode found");
    const double fps = media_info->timeCode.audioTcFPS;
    const QString tc = utils::formatted_timecode(media_info->getOffsetAudioTimecodeDouble(), fps);
    const QString df = media_info->timeCode.isDFAudioTC ? QStringLiteral(" DF ") : QString();
    QString channel;
    if (media_info->isLinked) {
        channel = QStringLiteral(" linked");
    } else {
        const auto track = first_audio_track();
        channel = QStringLiteral(" on channel ") + QString::number(track ? track->channelMuteMask : 0);
    }
    return tc + df + QLatin1Char('(') + format_fps(fps) + QLatin1Char(')') + channel;
}

std::pair<int, int> AVItemMixin::timecode_status() const
{
    int file_tc = has_file_tc() ? InfoStatus::Success : InfoStatus::Failed;
    int audio_tc = has_audio_tc() ? InfoStatus::Success : InfoStatus::Failed;
    // The conditional picks one of the two variables and the assignment goes to it: with
    // isPreferenceAudioTC set the result is {Pending, Success}, otherwise {Success, Pending}. A
    // lone timecode never becomes Pending.
    if (file_tc == InfoStatus::Success && audio_tc == InfoStatus::Success)
        (media_info->isPreferenceAudioTC ? file_tc : audio_tc) = InfoStatus::Pending;
    return {file_tc, audio_tc};
}

// The status tells only whether the timecode exists; av_info_box replaces it with the one from
// timecode_status, which weighs both timecodes.
InfoRow AVItemMixin::av_file_tc_data() const
{
    return {has_file_tc() ? InfoStatus::Success : InfoStatus::Failed, QStringLiteral("File-TC"), file_tc_content()};
}

InfoRow AVItemMixin::av_audio_tc_data() const
{
    return {has_audio_tc() ? InfoStatus::Success : InfoStatus::Failed, QStringLiteral("Audio-TC"),
            audio_tc_content()};
}

// Only the first video track is described. Width and height fall back separately: a displayWidth
// of 1920 with a displayHeight of 0 and a videoHeight of 1080 gives "1920x1080".
InfoRow AVItemMixin::av_video_data() const
{
    if (media_info->videoTracks.empty())
        return {InfoStatus::Failed, QStringLiteral("Video"), QStringLiteral("No Video found")};
    const VideoTrack& track = media_info->videoTracks.front();
    const int width = track.displayWidth != 0 ? track.displayWidth : track.videoWidth;
    const int height = track.displayHeight != 0 ? track.displayHeight : track.videoHeight;
    return {InfoStatus::Success, QStringLiteral("Video"),
            QString::fromStdString(track.codecName) + QLatin1Char(',') + QString::number(width) + QLatin1Char('x')
                + QString::number(height) + QLatin1Char(',') + two_decimals(track.frameRate) + QStringLiteral("fps")};
}

// The content reads like "codec,2CH,24bit,48000HZ", taken from the first audio track alone.
InfoRow AVItemMixin::av_audio_data() const
{
    const auto track = first_audio_track();
    if (!track)
        return {InfoStatus::Failed, QStringLiteral("Audio"), QStringLiteral("No Audio found")};
    return {InfoStatus::Success, QStringLiteral("Audio"),
            QString::fromStdString(track->codecName) + QLatin1Char(',') + QString::number(track->channelCount)
                + QStringLiteral("CH,") + QString::number(track->bitDepth) + QStringLiteral("bit,")
                + QString::number(track->sampleRate) + QStringLiteral("HZ")};
}

QLabel* AVItemMixin::av_basic_info() const { return text_label(basic_info_text(*media_info), "size"); }

// Builds a new layout on each call and points the mixin's timecode labels and dots at the new
// widgets, so an earlier box is no longer updated through them. The caller must set the returned
// layout on a widget or add it to another layout.
QVBoxLayout* AVItemMixin::av_info_box(bool list_mode)
{
    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    const QString name = QString::fromStdString(media_info->file);
    // The grid's card is made after its box, so its labels move into it then.
    QWidget* owner = list_mode ? item_widget() : nullptr;
    QLabel* name_label = text_label(name, "filename", owner);
    if (list_mode) {
        // Eliding in the middle keeps the start of a long name and its extension readable.
        const int width = utils::is_macos() ? 200 : 260;
        name_label->setText(name_label->fontMetrics().elidedText(name, Qt::ElideMiddle, width));
    }
    column->addWidget(name_label);
    column->addSpacing(2);

    // The order matters: the loop treats rows 0 and 1 as the timecodes that can change and rows 2
    // and 3 as fixed.
    InfoRow rows[] = {av_file_tc_data(), av_audio_tc_data(), av_video_data(), av_audio_data()};
    std::tie(rows[0].status, rows[1].status) = timecode_status();

    // A list row draws the titles, the Video and Audio lines and the closing line itself: they
    // stay as built, while the timecode texts and dots change.
    TextLook title_look;
    TextLook desc_look;
    TextLook size_look;
    if (list_mode) {
        // The looks are fetched once for all rows and stay empty in the grid, which uses real
        // labels throughout.
        title_look = label_look(item_widget(), "title");
        desc_look = label_look(item_widget(), "desc");
        size_look = label_look(item_widget(), "size");
    }
    for (int index = 0; index < 4; ++index) {
        const InfoRow& row = rows[index];
        auto* line = new QHBoxLayout();
        const QColor colour(status_colors(row.status));
        const QString title = row.title + QStringLiteral(": ");
        // These rows create no widgets in a list. Their painted items belong to the layout and are
        // freed when release() deletes it.
        if (list_mode && index >= 2) {
            line->addItem(new PaintedDot(colour, 7));
            line->addSpacing(5);
            line->addItem(new PaintedText(title, title_look.font, title_look.colour));
            line->addItem(new PaintedText(row.content, desc_look.font, desc_look.colour));
        } else {
            auto* dot = new Dot(colour, 7, owner);
            QLabel* content = text_label(row.content, "desc", owner);
            // Only the timecode rows keep pointers, so that their text and dot can be changed
            // without rebuilding the box. forget_children() clears them when the widgets go.
            if (index == 0) {
                file_tc_content_label = content;
                file_tc_dot = dot;
            } else if (index == 1) {
                audio_tc_content_label = content;
                audio_tc_dot = dot;
            }
            line->addWidget(dot);
            line->addSpacing(5);
            // Even beside a live timecode label the title never changes, so a list row paints it
            // and saves a widget.
            if (list_mode)
                line->addItem(new PaintedText(title, title_look.font, title_look.colour));
            else
                line->addWidget(text_label(title, "title"));
            line->addWidget(content);
        }
        line->addStretch(1);
        column->addLayout(line);
        column->addSpacing(3);
    }
    column->addSpacing(3);
    // Both branches show the same text in the "size" look: the list paints it, the grid gets a
    // label of that name.
    if (list_mode)
        column->addItem(new PaintedText(basic_info_text(*media_info), size_look.font, size_look.colour));
    else
        column->addWidget(av_basic_info());
    // The stretch takes up spare height, so the rows stay together at the top.
    column->addStretch(1);
    return column;
}
