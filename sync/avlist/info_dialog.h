// Show Info: one frameless 600 x 600 window listing every metadata field the engine read for
// a file, in titled sections. At most one exists; a request while it is open refills it.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "common/i18n_extensions.h"
#include "common/sync_sdk_wrapper.h"

class QFrame;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The label-and-value lines of a section, selectable with the mouse.
class PropertiesWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PropertiesWidget(const QStringList& infos);
};

// A section title with its icon.
class TitleWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TitleWidget(const QString& text);
};

// One section: its title over its lines, the lines indented.
class InfoItemWidget : public QWidget
{
    Q_OBJECT

public:
    InfoItemWidget(const QString& title, const QStringList& items);
};

class InfoDialog : public I18nWidget<QDialog>
{
    Q_OBJECT

public:
    // Opens the window for the record, centred over parent, or shows the record in the open one.
    static void show_dialog(const MediaFileInfo& media_info, QWidget* parent);
    static QPointer<InfoDialog> _instance;

    InfoDialog(const MediaFileInfo& media_info, QWidget* parent);

    // Replaces the whole content, scrolled to the top.
    void set_media_info(const MediaFileInfo& media_info);

    QFrame* _root = nullptr;
    QFrame* _title_bar = nullptr;
    QLabel* _title_label = nullptr;
    QScrollArea* _scroll_area = nullptr;

    // The section builders; each gives null when the record has nothing for it.
    static QStringList _general_properties(const MediaFileInfo& media_info);
    static QWidget* _genral_list_widget(const QStringList& items);
    static QWidget* _video_track_widget(const MediaFileInfo& media_info);
    static QWidget* _audio_tracks_widget(const MediaFileInfo& media_info);
    static QStringList _timecode_properties(const MediaFileInfo& media_info);
    static QWidget* _timecode_widget(const MediaFileInfo& media_info);
    static QStringList _used_metadata_properties(const MediaFileInfo& media_info);
    static QWidget* _used_metadata_widget(const MediaFileInfo& media_info);
    static QWidget* _origin_file_metadata_widget(const MediaFileInfo& media_info);
    static QWidget* _xml_metadata_widget(const MediaFileInfo& media_info);
    static void _add_if_not_null(QVBoxLayout* layout, QWidget* widget);

    // A real value as the engine's script form prints it: shortest round trip, "25.0", "1e-05".
    static QString real_text(double value);

protected:
    void _retranslate_ui() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _set_style_sheet();
    QFrame* _title_bar_widget();

    QVBoxLayout* _layout = nullptr;
    bool _drag = false;
    QPointF _pos;
    QPoint _left_top;
};
