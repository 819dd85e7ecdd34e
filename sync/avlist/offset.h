// Offset entry: the seconds box, the timecode box (a frame count shown and typed as a
// timecode) and the Set Offset dialog that sends the selected files' offset to the engine.
#pragma once

#include <QDoubleSpinBox>
#include <QList>
#include <QMap>
#include <QSpinBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "avlist/offset_option.h"
#include "common/i18n_extensions.h"
#include "components/mask_dialog.h"

class AVItemMixin;
class CustomComboBox;
class QAbstractSpinBox;
class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;
class QAbstractListModel;
class FrameRateListModel;

// Seconds with two decimals, rounded half to even from the exact value.
class SecondsDoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    using QDoubleSpinBox::QDoubleSpinBox;
    QString textFromValue(double value) const override;
};

// A frame count shown as HH:MM:SS:FF at get_fps(). Typed text stays as typed while the value
// follows it; text that is no timecode gives 0 and is_timecode_text() false.
class TimecodeSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit TimecodeSpinBox(std::function<double()> get_fps, QWidget* parent = nullptr);

    QString textFromValue(int value) const override;
    void setValue(int value);
    // False while the field holds typed text that is no timecode at the current rate.
    bool is_timecode_text() const;

    bool editing = false;
    QString editing_text;

protected:
    // The value comes from on_text_changed, never from the base's number parsing, so the
    // base accepts any text and reads it as the current value.
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    void fixup(QString& input) const override;

private slots:
    void on_text_changed(const QString& text);

private:
    void on_value_changed(int value);

    std::function<double()> get_fps;
};

// The nearest hundredth of the exact value, a tie to the even hundredth.
double round_hundredths(double value);

class OffsetDialog : public I18nWidget<MaskDialog>
{
    Q_OBJECT

public:
    explicit OffsetDialog(const QList<AVItemMixin*>& selected_items, QWidget* parent = nullptr);

    double offset_fps() const;
    int default_frame_rate_index(const QAbstractListModel& model) const;
    // Whole milliseconds; empty when the value is beyond the signed 32-bit millisecond range.
    std::optional<qint64> offset_ms(int offset_type, double value) const;
    QCheckBox* checked_box() const;
    std::optional<std::pair<int, double>> form_value() const;

    void read_timecode();
    void remove_timecode();
    // Announces the option for the selected files that are not among refused.
    void set_offset_option(const QStringList& refused, const OffsetOption& option);

    CustomComboBox* frame_rate_box = nullptr;
    QCheckBox* seconds_checkbox = nullptr;
    SecondsDoubleSpinBox* seconds_box = nullptr;
    QCheckBox* frames_checkbox = nullptr;
    QSpinBox* frames_box = nullptr;
    QCheckBox* timecode_checkbox = nullptr;
    TimecodeSpinBox* timecode_box = nullptr;
    QList<QCheckBox*> checkboxes;
    QList<QAbstractSpinBox*> spinboxes;
    QMap<QCheckBox*, QAbstractSpinBox*> check_spin_box_mapper;

signals:
    void offset_changed(const QStringList& paths, const OffsetOption& option);

private:
    void setup();
    QVBoxLayout* title_box();
    QWidget* divider();
    QHBoxLayout* footer_box();
    void setup_frame_rate_box();
    void setup_seconds_box();
    void setup_frames_box();
    void setup_timecode_box();
    void set_default_options();
    void setup_style_sheet();
    void connect_row(QCheckBox* checkbox, QAbstractSpinBox* spinbox);

    void on_seconds_changed(double value);
    void on_frames_changed(int value);
    void on_timecode_changed(int value);
    void on_checkbox_changed(QAbstractSpinBox* spinbox, int state);
    void on_frame_rate_changed(int index);
    void disable_all_spinboxes(bool disabled);
    void check_all_checkboxes(bool checked);
    void block_all_checkboxes_signals(bool block);
    // Marks the checked row's field as holding a value that cannot be sent.
    void mark_invalid(QAbstractSpinBox* box, bool invalid);
    QStringList selected_paths() const;

    QList<AVItemMixin*> selected_items;
    int selected_count = 0;
    std::shared_ptr<FrameRateListModel> _frame_rates;
    QGridLayout* grid = nullptr;
};
