// The empty panel's import box and the progress overlay shown while a batch of files imports.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include "common/i18n_extensions.h"
#include "components/mask_dialog.h"

class QLabel;
class QMouseEvent;
class QProgressBar;
class QPushButton;

class ImportWidget : public I18nWidget<QWidget>
{
    Q_OBJECT

public:
    explicit ImportWidget(QWidget* parent = nullptr);

    QLabel* import_label = nullptr;
    QLabel* import_tips_label = nullptr;

signals:
    void clicked();

protected:
    // Emits on the left press itself and keeps the press from the parents.
    void mousePressEvent(QMouseEvent* event) override;
    void _retranslate_ui() override;

private:
    void setup();
    void setup_style_sheet();
};

class ImportLoadingDialog : public MaskDialog, public I18nMixin
{
    Q_OBJECT

public:
    ImportLoadingDialog(int number_of_files, QWidget* parent);

    // The shortest time between two immediate paints of the progress, in ms.
    static constexpr int MinPaintInterval = 40;

    QString analyzed_label_text(int progress) const;

    const int number_of_files;
    QLabel* import_loading_title_label = nullptr;
    QProgressBar* progress_bar = nullptr;
    QLabel* analyzed_label = nullptr;
    QPushButton* cancel_btn = nullptr;

public slots:
    void update_progress(int value);
    void on_cancel();

signals:
    void cancelled();

protected:
    // Texts are fixed when the dialog is built: a language change leaves them alone.
    void _retranslate_ui() override {}

private:
    void setup_style_sheet();
    void set_content_layout();
    // Shows the bar and the count as they are now, at once.
    void paint_progress();

    QElapsedTimer _last_paint;
    QTimer* _paint_timer = nullptr;
};
