// The check-box groups of the sync-settings page: import, synchronisation behaviour and other
// options. The check boxes hold the edits; save() copies them into the shared record.
#pragma once

#include "common/i18n_extensions.h"
#include "settings/settings_group_frame.h"

class Label;
class LinearTimeModeTipView;
class QCheckBox;

class ImportSettings : public SettingsGroupFrame, public I18nMixin
{
    Q_OBJECT

public:
    ImportSettings();

    void save() override;
    void reset() override;

    Label* audio_timecode_label;
    QCheckBox* read_audio_timecode_check_box;

protected:
    void changeEvent(QEvent* event) override;
    void _retranslate_ui() override;
};

class SynchronisationBehaviorSettings : public SettingsGroupFrame, public I18nMixin
{
    Q_OBJECT

public:
    SynchronisationBehaviorSettings();

    void save() override;
    void reset() override;

    QCheckBox* auto_set_groups_check_box;
    QCheckBox* linear_time_mode_check_box;
    LinearTimeModeTipView* group;

protected:
    void changeEvent(QEvent* event) override;
    void _retranslate_ui() override;
};

class OtherOptions : public SettingsGroupFrame, public I18nMixin
{
    Q_OBJECT

public:
    OtherOptions();

    void save() override;
    void reset() override;

    QCheckBox* mute_audio_timecode_check_box;

protected:
    void changeEvent(QEvent* event) override;
    void _retranslate_ui() override;
};
