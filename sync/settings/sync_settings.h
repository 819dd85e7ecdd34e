// The "Sync Setting" page of the settings dialog: the five option groups, the foldable codec
// section, Reset and Done. Done stores the options and hands them to the engine.
#pragma once

#include <QPointer>
#include <QWidget>

#include "common/i18n_extensions.h"

class CodecSupportSettings;
class ExportSettings;
class ImportSettings;
class OtherOptions;
class QLabel;
class QParallelAnimationGroup;
class QPushButton;
class QScrollArea;
class SynchronisationBehaviorSettings;
class ToggleButton;

class SyncSettings : public QWidget, public I18nMixin
{
    Q_OBJECT

public:
    // parent: the settings dialog, closed by Done; the page stack adopts the page.
    explicit SyncSettings(QWidget* parent);

    ImportSettings* _import_settings;
    SynchronisationBehaviorSettings* _sync_behavior_settings;
    ExportSettings* _export_settings;
    OtherOptions* _other_settings;
    CodecSupportSettings* _codec_settings;
    QScrollArea* scroll_area;
    QLabel* coedec_support_label;
    ToggleButton* codec_toggle_button;
    QPushButton* cancel_button;
    QPushButton* done_button;
    // The scroll animation of the last toggle click; none before the first.
    QPointer<QParallelAnimationGroup> animation;

public slots:
    void reset();
    void done();

protected:
    void changeEvent(QEvent* event) override;
    void _retranslate_ui() override;

private slots:
    void _set_codec_visible();

private:
    void _setup_ui();
    void _set_style_sheet();

    QPointer<QWidget> _parent;
};
