/*
 * Builds and runs the Show Info window. show_dialog creates the window or hands the record to the
 * open one; set_media_info then discards the old content and builds a new title bar and scroll
 * area, to which the section builders add their widgets in display order. A builder that returns
 * null leaves its section out. The static _instance is the shared state: closeEvent and hideEvent
 * clear it, and hideEvent schedules the deletion, so a window hidden by the program is not reused.
 * Dragging runs through eventFilter on the title bar.
 */
#include "avlist/info_dialog.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "utils.h"

namespace {

constexpr int WindowSide = 600;
constexpr int TitleBarHeight = 40;
constexpr int CloseButtonSide = 30;

// Integer division rounding towards minus infinity.
int floor_div(int value, int divisor)
{
    const int quotient = value / divisor;
    // C++ division truncates towards zero, so one is taken off when there is a remainder and the
    // signs differ: -99 / 2 gives -49 and becomes -50, while -100 / 2 stays -50.
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

QString text_of(const std::string& text) { return QString::fromStdString(text); }

// Values come from the file: shown as they are, never read as markup.
QLabel* content_label(const QString& text, int max_width)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setMaximumWidth(max_width);
    label->setProperty("style", QStringLiteral("content"));
    return label;
}

QString row(const char* label, const QString& value) { return QString::fromLatin1(label) + value; }
// Integer callers cast to long long or unsigned long long: a plain int would suit both number
// overloads equally well and not compile.
QString row(const char* label, long long value) { return row(label, QString::number(value)); }
QString row(const char* label, unsigned long long value) { return row(label, QString::number(value)); }

const QString title_bar_sheet = QStringLiteral(
    "#titleBarRoot { background-color: rgba(47, 47, 47, 1); border-radius: 8px; }\n"
    "QLabel { font-size: 18px; color: rgba(255, 255, 255, 1); font-weight: 900; background: transparent; }\n"
    "QPushButton { image: url(:/images/sync_files_more_off.png); background: transparent; }");

// The #root and #scrollContent selectors need the object names given in set_media_info, and the
// style selectors need the property set on the labels. Renaming one side alone drops the rule
// without an error.
const QString window_sheet = QStringLiteral(
    "#root { background: rgba(38, 38, 38, 0.98); border-radius: 8px; }\n"
    "#scrollContent { border: none; }\n"
    ".QLabel[style=\"title\"] { color: rgba(255, 255, 255, 1); font-weight: 900; font-size: 16px; }\n"
    "QLabel[style=\"content\"] { color: rgba(153, 152, 147, 1); font-size: 16px; }\n"
    "QScrollArea { background: rgba(38, 38, 38, 0.98); border: none; margin: 5px; }");

}  // namespace

// ---- Sections ------------------------------------------------------------------------------

PropertiesWidget::PropertiesWidget(const QStringList& infos)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 0, 0, 0);
    layout->setSpacing(10);
    for (const QString& info : infos) {
        // Trimming also takes the blank after an empty value: "Scene = " is shown as "Scene =".
        // The width limit makes long values wrap, as the scroll area has no horizontal bar.
        QLabel* label = content_label(info.trimmed(), 540);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    }
}

TitleWidget::TitleWidget(const QString& text)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* icon = new QLabel();
    icon->setFixedSize(20, 20);
    icon->setPixmap(QPixmap(QStringLiteral(":/images/sync_files_more_symbol.png")));
    icon->setScaledContents(true);
    layout->addWidget(icon);
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("style", QStringLiteral("title"));
    layout->addWidget(label);
}

namespace {

// Shared margins and spacing, so that the XML section, which is built without InfoItemWidget,
// lines up with the others.
QVBoxLayout* section_column(QWidget* section)
{
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(30, 40, 40, 0);
    layout->setSpacing(15);
    return layout;
}

}  // namespace

InfoItemWidget::InfoItemWidget(const QString& title, const QStringList& items)
{
    QVBoxLayout* layout = section_column(this);
    layout->addWidget(new TitleWidget(title));
    layout->addWidget(new PropertiesWidget(items));
}

QString InfoDialog::real_text(double value)
{
    // NaN and infinity have no exponent: they must leave here, or stoi below would be given text
    // without a number and throw.
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // The shortest digits that read back as the same double, and their decimal exponent.
    char buffer[64];
    // fabs keeps the sign out of the digits; it is put back at the end.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    const std::string scientific(buffer, written.ptr);
    const auto e_at = scientific.find('e');
    std::string digits = scientific.substr(0, e_at);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    // For 29.97 the text is 2.997e+01, so digits is 2997 and exponent is 1; stoi accepts the
    // leading plus.
    const int exponent = std::stoi(scientific.substr(e_at + 1));
    // signbit instead of a comparison with zero, so that negative zero keeps its sign and gives
    // -0.0.
    const std::string sign = std::signbit(value) ? "-" : "";
    std::string text;
    // Exponents from -4 to 15 are written plainly, the rest with an exponent: 0.0001 stays as it
    // is, 0.00001 becomes 1e-05 and ten to the 16th becomes 1e+16.
    if (exponent >= -4 && exponent < 16) {
        if (exponent >= 0) {
            // The whole part takes exponent + 1 digits, filled up with zeros when there are fewer:
            // 1500 has digits 15 and exponent 3, so two zeros are added and the result is 1500.0.
            // For 29.97 the digits split into 29 and 97.
            std::string whole = digits.substr(0, std::min<size_t>(digits.size(), exponent + 1));
            whole.append(std::max<int>(0, exponent + 1 - int(digits.size())), '0');
            const std::string fraction = digits.size() > size_t(exponent + 1) ? digits.substr(exponent + 1) : "0";
            text = whole + "." + fraction;
        } else {
            // 0.00125 has digits 125 and exponent -3: two zeros follow the point, then the digits.
            text = "0." + std::string(-exponent - 1, '0') + digits;
        }
    } else {
        std::string mantissa = digits.substr(0, 1);
        if (digits.size() > 1)
            mantissa += "." + digits.substr(1);
        char tail[16];
        std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        text = mantissa + tail;
    }
    return QString::fromStdString(sign + text);
}

QStringList InfoDialog::_general_properties(const MediaFileInfo& info)
{
    // A diagnostic line, as the engine's own tools print it.
    std::printf("%s\n", info.originalCreationDate.c_str());
    std::fflush(stdout);
    const QString type = info.fileType == MediaFileType::Movie ? QStringLiteral("MediaFileType.Movie")
                                                                : QStringLiteral("MediaFileType.Audio");
    return {
        row("File = ", text_of(info.file)),
        row("FileCreationDate = ", text_of(info.fileCreationDate)),
        row("OriginalCreationDate = ", text_of(info.originalCreationDate)),
        row("FileSize = ", static_cast<unsigned long long>(info.fileSize)),
        row("FileDuration = ", real_text(info.fileDuration)),
        row("FileType = ", type),
        row("FileUTI = ", text_of(info.fileUTI)),
        row("FileTypeDescription = ", text_of(info.fileTypeDescription)),
        row("FileContainerType = ", text_of(info.fileContainerType)),
        row("OffsetTime = ", static_cast<long long>(info.offsetTime)),
        row("FrameRate = ", real_text(info.frameRate)),
        row("UniqueDeviceID = ", text_of(info.uniqueDeviceID)),
        row("sourceURL = ", text_of(info.sourceURL)),
        row("mediaURL = ", text_of(info.sourceURL)),
    };
}

QWidget* InfoDialog::_genral_list_widget(const QStringList& items)
{
    return items.isEmpty() ? nullptr : new InfoItemWidget(QStringLiteral("General"), items);
}

QWidget* InfoDialog::_video_track_widget(const MediaFileInfo& info)
{
    if (info.videoTracks.empty())
        return nullptr;
    QStringList rows;
    for (const VideoTrack& track : info.videoTracks) {
        // Each track adds eight lines to the one section, with no gap between tracks; TrackNumber
        // marks where the next begins. Two tracks give sixteen lines.
        rows << row("TrackNumber = ", static_cast<long long>(track.trackNumber))
             << row("SourceTrackID = ", static_cast<long long>(track.sourceTrackID))
             << row("MediaTrackID = ", static_cast<long long>(track.mediaTrackID))
             << row("CodecName = ", text_of(track.codecName)) << row("FourCC = ", text_of(track.fourCC))
             << row("VideoWidth = ", static_cast<long long>(track.videoWidth))
             << row("VideoHeight = ", static_cast<long long>(track.videoHeight))
             << row("FrameRate = ", real_text(track.frameRate));
    }
    return new InfoItemWidget(QStringLiteral("Video Tracks"), rows);
}

QWidget* InfoDialog::_audio_tracks_widget(const MediaFileInfo& info)
{
    if (info.audioTracks.empty())
        return nullptr;
    QStringList rows;
    for (const AudioTrack& track : info.audioTracks) {
        rows << row("TrackNumber = ", static_cast<long long>(track.trackNumber))
             << row("SourceTrackID = ", static_cast<long long>(track.sourceTrackID))
             << row("MediaTrackID = ", static_cast<long long>(track.mediaTrackID))
             << row("CodecName = ", text_of(track.codecName)) << row("FourCC = ", text_of(track.fourCC))
             << row("ChannelCount = ", static_cast<long long>(track.channelCount))
             << row("SampleRate = ", static_cast<long long>(track.sampleRate))
             << row("BitDepth = ", static_cast<long long>(track.bitDepth))
             << row("ChannelMuteMask = ", static_cast<long long>(track.channelMuteMask));
    }
    return new InfoItemWidget(QStringLiteral("Audio Tracks"), rows);
}

QStringList InfoDialog::_timecode_properties(const MediaFileInfo& info)
{
    const TimeCode& tc = info.timeCode;
    return {
        row("FileTC = ", text_of(tc.fileTC)),       row("FileUbits = ", text_of(tc.fileUbits)),
        row("FileTCFPS = ", real_text(tc.fileTcFPS)), row("AudioTC = ", text_of(tc.audioTC)),
        row("AudioUbits = ", text_of(tc.audioUbits)), row("AudioTCFPS = ", real_text(tc.audioTcFPS)),
    };
}

QWidget* InfoDialog::_timecode_widget(const MediaFileInfo& info)
{
    // Every engine record carries its timecode block.
    return new InfoItemWidget(QStringLiteral("Timecode"), _timecode_properties(info));
}

QStringList InfoDialog::_used_metadata_properties(const MediaFileInfo& info)
{
    // The rows are fixed, so an empty field still shows its label with nothing after it.
    return {
        row("Reel/Tape = ", text_of(info.reelOrTape)),     row("Manufacturer = ", text_of(info.manufacturer)),
        row("ModelName = ", text_of(info.modelName)),      row("SerialNumber = ", text_of(info.serialNumber)),
        row("Scene = ", text_of(info.scene)),              row("Take = ", text_of(info.take)),
    };
}

QWidget* InfoDialog::_used_metadata_widget(const MediaFileInfo& info)
{
    const QStringList rows = _used_metadata_properties(info);
    return rows.isEmpty() ? nullptr : new InfoItemWidget(QStringLiteral("Used Metadata"), rows);
}

QWidget* InfoDialog::_origin_file_metadata_widget(const MediaFileInfo& info)
{
    if (info.mateData.empty())
        return nullptr;
    // The map orders its keys byte by byte: upper case before lower case.
    QStringList rows;
    for (const auto& [key, value] : info.mateData)
        rows.append(text_of(key) + QStringLiteral(" = ") + text_of(value));
    return new InfoItemWidget(QStringLiteral("Origin File Metadata"), rows);
}

QWidget* InfoDialog::_xml_metadata_widget(const MediaFileInfo& info)
{
    if (info.xmlMateData.empty())
        return nullptr;
    auto* section = new QWidget();
    QVBoxLayout* layout = section_column(section);
    layout->addWidget(new TitleWidget(QStringLiteral("Xml Metadata")));
    // As stored, line breaks included; not selectable.
    layout->addWidget(content_label(text_of(info.xmlMateData), 520));
    return section;
}

void InfoDialog::_add_if_not_null(QVBoxLayout* layout, QWidget* widget)
{
    // addWidget hands the section to the widget that carries the layout, which then owns it.
    if (widget)
        layout->addWidget(widget);
}

// ---- Window --------------------------------------------------------------------------------

QPointer<InfoDialog> InfoDialog::_instance;

void InfoDialog::show_dialog(const MediaFileInfo& media_info, QWidget* parent)
{
    // The QPointer reads null once the window is destroyed, by whatever route. parent counts only
    // for a new window: a refill leaves the open one where it is.
    if (!_instance) {
        _instance = new InfoDialog(media_info, parent);
        _instance->show();
        return;
    }
    _instance->set_media_info(media_info);
}

InfoDialog::InfoDialog(const MediaFileInfo& media_info, QWidget* parent) : I18nWidget<QDialog>(parent)
{
    setFixedSize(WindowSide, WindowSide);
    // Without a frame there is no system title bar, so _title_bar_widget supplies the title and
    // close button, and eventFilter the dragging.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    // Needs _layout and the fixed size set above: the title bar takes width() for its strip and
    // its button.
    set_media_info(media_info);
    _retranslate_ui();
    _drag = false;
    _pos = QPointF(0, 0);
    _left_top = frameGeometry().topLeft();
}

void InfoDialog::set_media_info(const MediaFileInfo& media_info)
{
    // The old content is deleted only when control returns to the event loop; hiding it keeps it
    // from showing beside the new one until then. Its title bar and sections are descendants of
    // _root and go with it.
    if (_root) {
        _layout->removeWidget(_root);
        _root->hide();
        _root->deleteLater();
    }
    _root = new QFrame(this);
    _layout->addWidget(_root);
    _root->setObjectName(QStringLiteral("root"));
    _root->resize(WindowSide, WindowSide);
    auto* root_layout = new QVBoxLayout(_root);
    root_layout->setContentsMargins(0, 0, 0, 25);
    root_layout->setSpacing(0);
    // From here on _title_bar names the new bar, so events of an old bar still waiting for
    // deletion no longer match in eventFilter.
    _title_bar = _title_bar_widget();
    root_layout->addWidget(_title_bar);
    _scroll_area = new QScrollArea();
    _scroll_area->setWidgetResizable(true);
    _scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    root_layout->addWidget(_scroll_area);
    auto* content = new QFrame();
    _scroll_area->setWidget(content);
    content->setObjectName(QStringLiteral("scrollContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _add_if_not_null(column, _genral_list_widget(_general_properties(media_info)));
    _add_if_not_null(column, _video_track_widget(media_info));
    _add_if_not_null(column, _audio_tracks_widget(media_info));
    _add_if_not_null(column, _timecode_widget(media_info));
    _add_if_not_null(column, _used_metadata_widget(media_info));
    _add_if_not_null(column, _origin_file_metadata_widget(media_info));
    _add_if_not_null(column, _xml_metadata_widget(media_info));
    _set_style_sheet();
    _retranslate_ui();
    style()->unpolish(this);
    style()->polish(this);
}

void InfoDialog::_set_style_sheet() { setStyleSheet(window_sheet); }

QFrame* InfoDialog::_title_bar_widget()
{
    auto* bar = new QFrame();
    bar->setFixedHeight(TitleBarHeight);
    bar->setObjectName(QStringLiteral("titleBarRoot"));
    bar->setStyleSheet(title_bar_sheet);
    // Squares the bar's lower corners; made first so the title and button draw above it.
    auto* border_hide = new QFrame(bar);
    // 32 + 8 equals TitleBarHeight, and 8 is the radius in title_bar_sheet: change them together.
    border_hide->setGeometry(0, 32, width(), 8);
    border_hide->setStyleSheet(QStringLiteral("background-color: rgba(47, 47, 47, 1); "));
    auto* layout = new QHBoxLayout(bar);
    _title_label = new QLabel(QStringLiteral("Show Info"));
    _title_label->setTextFormat(Qt::PlainText);
    layout->addWidget(_title_label, 0, Qt::AlignCenter);
    // Placed by hand and kept out of the layout, so the title stays centred over the whole bar.
    auto* close_button = new QPushButton(bar);
    close_button->setFixedSize(CloseButtonSide, CloseButtonSide);
    close_button->setToolTip(translate("update_page_btn_close"));
    close_button->setAccessibleName(close_button->toolTip());
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
    // (40 - 30) / 2 puts the button 5 pixels down. On macOS it sits at the left; elsewhere x is
    // 600 - 45 = 555, which leaves 15 pixels on the right.
    const int top = int(std::lround((TitleBarHeight - CloseButtonSide) / 2.0));
    if (utils::is_macos())
        close_button->move(15, top);
    else
        close_button->move(width() - 45, 5);
    bar->installEventFilter(this);
    return bar;
}

void InfoDialog::_retranslate_ui()
{
    if (_title_label)
        _title_label->setText(translate("files_edit_show_info"));
    // The window has no system title bar: assistive software names it by its own title.
    setAccessibleName(translate("files_edit_show_info"));
}

void InfoDialog::showEvent(QShowEvent*)
{
    if (QWidget* parent = parentWidget()) {
        // A parent smaller than the window gives a negative offset, hence floor_div: a 1000 x 501
        // parent gives x = 200 and y = -50.
        const int x = floor_div(parent->width() - width(), 2);
        const int y = floor_div(parent->height() - height(), 2);
        move(parent->mapToGlobal(QPoint(x, y)));
    }
    QScrollBar* bar = _scroll_area->verticalScrollBar();
    const int height = _scroll_area->height();
    // Half the area's height, then centred: an area of 535 pixels gives a bar of 267 that starts
    // at 134. The size comes first because the position is derived from it.
    bar->resize(bar->width(), floor_div(height, 2));
    bar->move(bar->x(), floor_div(height - bar->height(), 2));
    // The dialog's own placement is not wanted.
}

void InfoDialog::hideEvent(QHideEvent* event)
{
    // Hidden by the program (close button, Escape, hide()), the window is never shown again:
    // the next request builds a new one. Hidden by the window system (the main window
    // minimised, the application deactivated) it is still open and comes back with it.
    if (!event->spontaneous()) {
        // The comparison keeps a late hide of this window from dropping a newer one that
        // show_dialog has registered since.
        if (_instance == this)
            _instance = nullptr;
        // Deferred, because this can run inside a click on the window's own close button, and the
        // base call below still needs the object.
        deleteLater();
    }
    I18nWidget<QDialog>::hideEvent(event);
}

void InfoDialog::closeEvent(QCloseEvent* event)
{
    // Accepting lets close() go on to hide the window, and hideEvent then schedules the deletion.
    // QDialog's own handler, which would go through reject(), is not called.
    if (_instance == this)
        _instance = nullptr;
    event->accept();
}

bool InfoDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _title_bar) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() == Qt::LeftButton) {
                _drag = true;
                _pos = press->globalPosition();
                _left_top = frameGeometry().topLeft();
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            _drag = false;
            break;
        case QEvent::MouseMove:
            if (_drag) {
                // Measured from the press and not from the last move, so rounding does not add up:
                // pressed at (300, 200) with the window at (100, 100), a move to (310, 195) puts
                // it at (110, 95).
                const QPointF offset = static_cast<QMouseEvent*>(event)->globalPosition() - _pos;
                move((QPointF(_left_top) + offset).toPoint());
            }
            break;
        default:
            break;
        }
    }
    // The bar's events are only observed here; the base class decides whether they go on to the
    // bar.
    return I18nWidget<QDialog>::eventFilter(watched, event);
}
