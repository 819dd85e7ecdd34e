// The progress card of an export: a title, the file's name with a waiting icon, a percentage
// over a thin bar, a fold-out summary of the settings in force and the export path, and OK.
// The bar does not measure the engine: it creeps one percent per 10 ms tick, holds at 99 % until
// the job reports completion and then runs on to 100 %. OK closes the card at any time; the job
// carries on and its later notifications are dropped with the card's connections.
#pragma once

#include <QString>

#include "common/i18n_extensions.h"
#include "common/settings_records.h"
#include "components/mask_dialog.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class ToggleButton;

class LoadingDialog : public I18nWidget<MaskDialog>
{
    Q_OBJECT
    Q_PROPERTY(bool is_completed READ is_completed WRITE set_is_completed)

public:
    // detail is not used: the panel's text is always composed from the options in force.
    LoadingDialog(const QString& file_name, const QString& detail, const QString& export_path,
                  QWidget* parent = nullptr);

    bool is_completed() const { return __is_completed; }
    void set_is_completed(bool completed) { __is_completed = completed; }

    void set_title(const QString& title);
    void set_progress(int progress);
    void set_detail(const QString& detail);

    QString file_name() const { return _file_name; }
    QString failure_reason() const { return _failure_reason; }
    QString export_path() const { return _export_path; }
    QString title() const;

    static QString _get_name_rule_display(common::ExportNameRule rule);
    static QString _get_metadata_rule_display(common::ExportMetaDataRule rule);

    QLabel* file_name_label;
    QLabel* progress_label;
    QProgressBar* progress_bar;
    ToggleButton* show_detail_button;
    QLabel* detail_text_area;
    QPushButton* ok_button;

signals:
    void completed();
    void failed();
    void file_name_changed(const QString& name);
    void export_path_changed(const QString& path);

public slots:
    void set_file_name(const QString& name);
    void set_export_path(const QString& path);
    // Why the export failed; shown in the detail panel from then on.
    void set_failure_reason(const QString& reason);
    void change_progress();
    void on_progress_changed();
    void show_or_close_detail();
    void on_ok();
    void _show_failure();

private:
    void set_content_layout();
    void set_stylesheet();
    QString _build_detail_text() const;
    static QString _get_detail_template();

    QString _file_name;
    QString _export_path;
    QString _failure_reason;
    QLabel* _title_label = nullptr;
    QLabel* _icon = nullptr;
    QTimer* __timer;
    bool __is_completed = false;
};
