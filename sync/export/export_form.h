// What the export forms share: the rows they open with (the file's name, its Finder tags on
// macOS, the target folder and a line under them), the chosen folder, and closing once the
// export's progress card is done.
#pragma once

#include <QString>

#include "common/i18n_extensions.h"
#include "components/mask_dialog.h"

class Label;
class MultiSelectionCombox;
class QGridLayout;
class QLineEdit;
class QPushButton;

class ExportForm : public I18nWidget<MaskDialog>
{
    Q_OBJECT

public:
    explicit ExportForm(QWidget* parent = nullptr);

    void _set_style_sheet();

    QString _directory;
    Label* file_name_label = nullptr;
    QLineEdit* file_name_input = nullptr;
    Label* tags_label = nullptr;                    // macOS only
    MultiSelectionCombox* tag_combo_box = nullptr;  // macOS only
    Label* location_label = nullptr;
    QPushButton* select_folder_button = nullptr;

public slots:
    virtual void select_location() = 0;
    void on_loading_ok();

protected:
    // Adds the rows from the top of form; returns the next free row.
    int _add_destination_rows(QGridLayout* form, const QString& default_name);
    // Their texts, and the default folder when one is set.
    void _retranslate_destination_rows();
    // Asks for a folder; a chosen one becomes the target. Returns what the user chose.
    QString _choose_directory(const QString& title);
};
