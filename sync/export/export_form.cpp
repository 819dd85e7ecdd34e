/*
 * Lays out the rows an export dialog opens with and keeps the target folder chosen in them. A
 * derived form calls _add_destination_rows first, goes on from the row number it returns, and then
 * calls _retranslate_destination_rows, which writes through pointers that stay null until the rows
 * exist. The folder lives in _directory and shows as the button's caption; the default target and
 * the user's pick both set the two together.
 */
#include "export/export_form.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include "common/file_dialog.h"
#include "common/validator.h"
#include "components/label.h"
#include "components/line.h"
#include "export/models.h"
#include "export/multi_selection_combo_box.h"
#include "utils.h"

ExportForm::ExportForm(QWidget* parent)
    : I18nWidget<MaskDialog>(parent)
{
}

void ExportForm::_set_style_sheet()
{
    setStyleSheet(QStringLiteral("HorizontalLine { margin-top: 2px; }"));
}

void ExportForm::on_loading_ok()
{
    close();
}

int ExportForm::_add_destination_rows(QGridLayout* form, const QString& default_name)
{
    int row = 0;
    file_name_label = new Label;
    file_name_input = new QLineEdit(default_name);
    file_name_input->setValidator(new SpcicalCharacterValidator(file_name_input));
    file_name_label->setBuddy(file_name_input);
    form->addWidget(file_name_label, row, 0, Qt::AlignLeft);
    form->addWidget(file_name_input, row, 1);
    ++row;

    // Elsewhere tags_label and tag_combo_box stay null, so code that reads them must test for that
    // first. The folder row then moves up from row 2 to row 1.
    if (utils::is_macos()) {
        tags_label = new Label(translate("xml_tag"));
        tag_combo_box = new MultiSelectionCombox(tags());
        tag_combo_box->set_default_text(translate("export_tags_no"));
        tag_combo_box->setAccessibleName(tags_label->text());
        form->setRowMinimumHeight(row, 40);
        form->addWidget(tags_label, row, 0);
        form->addWidget(tag_combo_box, row, 1);
        ++row;
    }

    location_label = new Label;
    select_folder_button = new QPushButton(this);
    select_folder_button->setObjectName(QStringLiteral("selectfolder"));
    connect(select_folder_button, &QPushButton::clicked, this, &ExportForm::select_location);
    form->setRowMinimumHeight(row, 40);
    form->addWidget(location_label, row, 0);
    form->addWidget(select_folder_button, row, 1);
    ++row;

    form->setRowMinimumHeight(row, 11);
    form->addWidget(new HorizontalLine, row, 0, 1, 2);
    // On macOS the line sits in row 3 and the result is 4; without the tags row it is 3.
    return row + 1;
}

void ExportForm::_retranslate_destination_rows()
{
    file_name_label->setText(translate("xml_filename"));
    location_label->setText(translate("xml_where"));
    const QString folder = utils::get_default_save_target();
    // An empty _directory stands for no folder yet, so it is cleared along with showing the
    // prompt.
    if (folder.isEmpty()) {
        select_folder_button->setText(translate("Select an export location"));
        _directory.clear();
    } else {
        select_folder_button->setText(folder);
        _directory = folder;
    }
    // Captions of the controls that have no label of their own.
    file_name_input->setAccessibleName(file_name_label->text());
    select_folder_button->setAccessibleName(location_label->text());
}

QString ExportForm::_choose_directory(const QString& title)
{
    const QString path =
        centered_file_dialog(window(), [this, title] { return QFileDialog::getExistingDirectory(this, title); });
    // A cancelled dialog gives an empty path: the earlier folder stays, and the caller can tell
    // from the empty result.
    if (!path.isEmpty()) {
        _directory = path;
        select_folder_button->setText(path);
    }
    return path;
}
