/*
 * Builds the form for exporting an AAF file, preselects a frame rate from the loaded media and
 * starts the export job. The constructor creates the widgets before it fills them, because
 * choosing the rate needs both the combo box and its model. Pressing export checks the name and
 * folder, copies the choices into a job record and hands it to a job that reports to a modal
 * loading card. From then on the job works from its own copy and not from the form.
 */
#include "export/export_aaf.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "app_log.h"
#include "common/sync_sdk_wrapper.h"
#include "components/combo_box.h"
#include "components/info_bar.h"
#include "components/label.h"
#include "export/export_jobs.h"
#include "export/finder_tags.h"
#include "export/loading.h"
#include "export/models.h"
#include "export/multi_selection_combo_box.h"
#include "utils.h"

ExportAAFDialog::ExportAAFDialog(QWidget* parent)
    : ExportForm(parent)
    , _info_bar_manager(ToastManager::instance())
{
    setup_ui();
    _init_data();
    _set_style_sheet();
}

void ExportAAFDialog::setup_ui()
{
    auto* root_layout = new QVBoxLayout;
    root_layout->setContentsMargins(0, 0, 0, 0);
    root_layout->setSpacing(0);

    auto* layout = new QGridLayout;
    layout->setColumnStretch(0, 35);
    layout->setColumnStretch(1, 65);
    layout->setVerticalSpacing(15);
    layout->setHorizontalSpacing(16);
    // The rows below continue from the number returned here, so rows added to the destination part
    // push them down without further changes.
    int row = _add_destination_rows(layout, QStringLiteral("Velmora AAF 1"));

    aaf_type_label = new Label;
    aaf_type_combo_box = new CustomComboBox;
    // The order matters: on_export passes the chosen index on as the job's aaf_type, 0 for AMA
    // Link and 1 for Batch Import.
    aaf_type_combo_box->add_items(
        {QStringLiteral("AAF for Avid MC (AMA Link)"), QStringLiteral("AAF for Avid MC (Batch Import)")});
    aaf_type_combo_box->set_item_delegate(new ComboStyledItemDelegate(aaf_type_combo_box));
    layout->setRowMinimumHeight(row, 40);
    layout->addWidget(aaf_type_label, row, 0);
    layout->addWidget(aaf_type_combo_box, row, 1);
    ++row;

    frame_rate_label = new Label;
    // Kept as a member because _init_data and on_export look up rates by combo box row, so both
    // must keep the same order.
    _frame_rates_model = project_frame_rates_model();
    frame_rates_combo_box = new CustomComboBox;
    frame_rates_combo_box->set_popup_maximum_height(380);
    frame_rates_combo_box->set_model(_frame_rates_model);
    frame_rates_combo_box->set_item_delegate(new ComboStyledItemDelegate(frame_rates_combo_box));
    layout->setRowMinimumHeight(row, 40);
    layout->addWidget(frame_rate_label, row, 0);
    layout->addWidget(frame_rates_combo_box, row, 1);
    ++row;

    include_synced_subclips = new QCheckBox;
    layout->setRowMinimumHeight(row, 40);
    layout->addWidget(include_synced_subclips, row, 0, 1, 2, Qt::AlignRight);

    auto* bottom_layout = new QHBoxLayout;
    bottom_layout->setContentsMargins(0, 0, 0, 0);
    bottom_layout->setSpacing(80);
    bottom_layout->setAlignment(Qt::AlignCenter | Qt::AlignBottom);
    cancel_btn = new QPushButton;
    cancel_btn->setProperty("style", QStringLiteral("secondary"));
    connect(cancel_btn, &QPushButton::clicked, this, &ExportAAFDialog::on_cancel);
    set_escape_button(cancel_btn);
    export_btn = new QPushButton;
    export_btn->setProperty("style", QStringLiteral("primary"));
    connect(export_btn, &QPushButton::clicked, this, &ExportAAFDialog::on_export);
    bottom_layout->addWidget(cancel_btn);
    bottom_layout->addWidget(export_btn);

    root_layout->addLayout(layout, 1);
    root_layout->addSpacing(163);
    root_layout->addLayout(bottom_layout);

    _h_box_layout->setAlignment(content, Qt::AlignCenter);
    content->setMaximumWidth(600);
    // The widgets above were made without a parent; installing the outer layout makes them
    // children of content, including those in the nested layouts.
    content->setLayout(root_layout);
    // Comes last because it writes into labels and buttons that must exist by now.
    _retranslate_ui();
}

void ExportAAFDialog::_retranslate_ui()
{
    // Named as the command that opens it: the form has no title of its own.
    setAccessibleName(translate("navigation_bar_file_export_aaf"));
    _retranslate_destination_rows();
    include_synced_subclips->setText(translate("xml_xml_tips"));
    frame_rate_label->setText(translate("xml_frame_rate"));
    aaf_type_label->setText(translate("aaf_type"));
    cancel_btn->setText(translate("xml_cancel"));
    export_btn->setText(translate("xml_export"));
    // The combo boxes take their accessible names from the labels beside them, so this has to
    // follow the setText calls.
    aaf_type_combo_box->setAccessibleName(aaf_type_label->text());
    frame_rates_combo_box->setAccessibleName(frame_rate_label->text());
}

void ExportAAFDialog::_init_data()
{
    // A start value above real frame rates, so the first positive rate replaces it. If no file has
    // one, no row matches below and row 0 stays selected.
    double minimum = 999999;
    for (const auto& entry : sdk()->media_infos()) {
        const MediaFileInfo& info = *entry.second;
        app_log::logger()->debug("{} frame rate {}", info.file, info.frameRate);
        if (info.frameRate > 0 && info.frameRate < minimum)
            minimum = info.frameRate;
    }
    frame_rates_combo_box->set_current_index(0);
    const auto& rows = _frame_rates_model->frame_rates;
    for (int row = 0; row < rows.size(); ++row) {
        // Rates are doubles and seldom compare equal, hence the tolerance. A minimum of 23.976
        // matches a row of 24000/1001, which is about 0.00002 away, but not 24, which is 0.024
        // away. The first match wins when several rows share a rate.
        if (std::abs(rows[row].fps() - minimum) < 0.001) {
            frame_rates_combo_box->set_current_index(row);
            break;
        }
    }
}

void ExportAAFDialog::select_location()
{
    const QString path = _choose_directory(QStringLiteral("select an export location"));
    app_log::info("select directory {}", path.toStdString());
}

void ExportAAFDialog::on_cancel()
{
    close();
}

void ExportAAFDialog::_tag_file(const QString& file, const QList<common::Tag>& items)
{
    finder_tags::tag_file(file, items, true);
}

void ExportAAFDialog::on_export()
{
    const QString name = file_name_input->text();
    // The checks run from the form inwards, and each one stops the export with its own message
    // before any job exists.
    if (name.isEmpty()) {
        _info_bar_manager->show(QStringLiteral("file name can not be empty"), 1000, window());
        return;
    }
    if (_directory.isEmpty()) {
        _info_bar_manager->show(QStringLiteral("please choose directory"), 1000, window());
        return;
    }
    // The folder may have been removed or unmounted since it was chosen. An empty path would fail
    // here as well, so it is caught earlier to get the message that fits.
    if (!QFileInfo::exists(_directory)) {
        _info_bar_manager->show(QStringLiteral("directory not exists!"), 1000, window());
        return;
    }
    export_jobs::AafJob job;
    job.file_name = name + QStringLiteral(".aaf");
    job.folder = _directory;
    const auto& rate = _frame_rates_model->frame_rates[frame_rates_combo_box->current_index()];
    job.frame_rate = rate.fps();
    // The rate alone is not enough: 29.97 fps exists with drop-frame and non-drop-frame timecode,
    // so the flag goes along with it.
    job.is_df = rate.is_df();
    job.aaf_type = aaf_type_combo_box->current_index();
    // The tag box is tested for null as well as the platform, and the job's tags keep their
    // default otherwise.
    if (utils::is_macos() && tag_combo_box)
        job.tags = tag_combo_box->selected_items();

    auto* card = new LoadingDialog(job.file_name, QString(), QDir(_directory).filePath(job.file_name), window());
    card->set_title(translate("navigation_bar_file_export_aaf"));
    // Connected before the job starts, so that even a very quick job cannot complete unheard.
    connect(card, &LoadingDialog::completed, this, &ExportAAFDialog::on_loading_ok);
    // The lambda captures the job by value, so the work does not depend on this function's local
    // variable or on later edits in the form.
    export_jobs::start_job(card, QStringLiteral("exportAAF"),
                           [job](ExportJobNotifier* notifier) { export_jobs::run_aaf_job(notifier, job); });
    // Blocks in an event loop of its own until the card closes, which is why the job has to be
    // started first.
    card->exec();
}
