/*
 * Shows one offset as seconds, frames and timecode, and sends it to the engine for the selected
 * files. The ticked row is the one that can be edited; when its value changes, its handler
 * recalculates the other two at offset_fps() with their signals blocked. Set passes the ticked row
 * through form_value() and offset_ms() to the engine, then offset_changed goes out for the files
 * that were not refused. The timecode box holds a frame count and keeps typed text beside it, so
 * its text and value must be kept in step.
 */
#include "avlist/offset.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>

#include "avlist/av_item_mixin.h"
#include "common/sync_sdk_wrapper.h"
#include "components/button.h"
#include "components/combo_box.h"
#include "export/models.h"
#include "utils.h"

namespace {

// Nearest integer, an exact half to the even one.
double round_even(double value)
{
    // Relies on the default floating-point rounding mode: 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(value);
}

int clamp_frames(double frames)
{
    // Only NaN differs from itself. It must be caught here because std::clamp would let it through
    // to the cast.
    if (!(frames == frames)) {
        return 0;
    }
    // Clamped while still a double, since casting a double outside the range of int is undefined.
    // Infinities end at the limits as well.
    return static_cast<int>(std::clamp(frames, -static_cast<double>(utils::MaxInt), static_cast<double>(utils::MaxInt)));
}

}  // namespace

// Goes through decimal text and back instead of multiplying by 100, which could round before the
// real rounding. 0.125 is an exact tie and gives 0.12; 1.005 is stored slightly below its written
// value and gives 1.00. Infinities and NaN come back unchanged. The buffer holds the longest case,
// 309 digits before the point with a sign and two decimals.
double round_hundredths(double value)
{
    if (!std::isfinite(value)) {
        return value;
    }
    // Formatting with two decimals rounds the exact binary value, a tie to even.
    char buffer[400];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2).ptr;
    double rounded = 0;
    std::from_chars(buffer, end, rounded);
    return rounded;
}

// ---- Value boxes ------------------------------------------------------------------------------

QString SecondsDoubleSpinBox::textFromValue(double value) const
{
    // Rounded before the base formats it, so the text agrees with the hundredths used in the
    // conversions.
    return QDoubleSpinBox::textFromValue(round_hundredths(value));
}

TimecodeSpinBox::TimecodeSpinBox(std::function<double()> get_fps, QWidget* parent)
    : QSpinBox(parent), get_fps(std::move(get_fps))
{
    // The line edit's text drives the value, the reverse of a normal spin box.
    connect(lineEdit(), &QLineEdit::textChanged, this, &TimecodeSpinBox::on_text_changed);
    // The base showed its value as a plain number while it was being built.
    const QSignalBlocker blocker(lineEdit());
    // With signals on, this text would reach on_text_changed and count as typed. Formatting it
    // already calls get_fps, so whatever that callback reads must exist before the box is built.
    lineEdit()->setText(textFromValue(value()));
}

QString TimecodeSpinBox::textFromValue(int value) const
{
    // The base asks for this text whenever it refreshes the field. Returning the typed text keeps
    // a half-written timecode from being reformatted under the cursor.
    if (editing) {
        return editing_text;
    }
    const double fps = get_fps();
    return utils::formatted_timecode(value / fps, fps);
}

QValidator::State TimecodeSpinBox::validate(QString&, int&) const
{
    return QValidator::Acceptable;
}

int TimecodeSpinBox::valueFromText(const QString&) const
{
    return value();
}

void TimecodeSpinBox::fixup(QString&) const {}

// Hides the base's setValue, which is not virtual: a call through a QSpinBox pointer would skip
// the text update below.
void TimecodeSpinBox::setValue(int value)
{
    QSpinBox::setValue(value);
    // Passes the stored value, not the argument, because the base may have clamped it to the
    // range.
    on_value_changed(this->value());
}

bool TimecodeSpinBox::is_timecode_text() const
{
    // Text that was not typed was formatted from the value, so it needs no parsing.
    return !editing || utils::timecode_to_seconds(editing_text, get_fps()).has_value();
}

void TimecodeSpinBox::on_text_changed(const QString& text)
{
    // Both fields must be set before setValue, which makes the base ask textFromValue for the text
    // to show.
    editing = true;
    editing_text = text;
    const double fps = get_fps();
    const double seconds = utils::timecode_to_seconds(text, fps).value_or(0.0);
    // At 25 fps, "00:00:02:00" is 2 seconds and gives 50 frames. Text that cannot be parsed gives
    // 0 but stays in the field.
    setValue(clamp_frames(round_even(seconds * fps)));
}

// Decides whether the typed text still describes the value. If it does, as after typing, the text
// stays untouched. If another row set the value or the range clamped it, the text is replaced:
// with "00:00:02:00" typed at 25 fps, a value of 75 differs from 50. An empty field counts as 0
// and may stay empty.
void TimecodeSpinBox::on_value_changed(int value)
{
    const double fps = get_fps();
    const double frames = editing_text.isEmpty() ? 0.0 : round_even(utils::timecode_to_seconds(editing_text, fps).value_or(0.0) * fps);
    if (frames != value) {
        editing = false;
        editing_text.clear();
        // If this alters the text, on_text_changed runs again and stores it as the typed text.
        // That nested round ends once the new text reads back as the same frame count.
        lineEdit()->setText(utils::formatted_timecode(value / fps, fps));
    }
}

// ---- The dialog -------------------------------------------------------------------------------

OffsetDialog::OffsetDialog(const QList<AVItemMixin*>& selected_items, QWidget* parent)
    : I18nWidget<MaskDialog>(parent), selected_items(selected_items), selected_count(selected_items.size())
{
    setup();
}

// The order matters. The grid must exist before the rows are added to it, and the frame rate box
// before the timecode box, whose constructor already asks for offset_fps(). Rows and value
// handlers are connected before set_default_options(), which relies on them to switch rows and
// fill in the other two fields.
void OffsetDialog::setup()
{
    setWindowFlag(Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout();
    grid = new QGridLayout();
    grid->setSpacing(40);
    grid->setColumnMinimumWidth(1, 320);
    layout->addLayout(title_box());
    layout->addWidget(divider());
    auto* gap = new QWidget();
    gap->setFixedHeight(40);
    layout->addWidget(gap);
    layout->addLayout(grid);
    auto* bottom_gap = new QWidget();
    bottom_gap->setFixedHeight(100);
    layout->addWidget(bottom_gap);
    layout->addLayout(footer_box());
    setup_frame_rate_box();
    setup_seconds_box();
    setup_frames_box();
    setup_timecode_box();
    connect_row(seconds_checkbox, seconds_box);
    connect_row(frames_checkbox, frames_box);
    connect_row(timecode_checkbox, timecode_box);
    connect(seconds_box, &QDoubleSpinBox::valueChanged, this, &OffsetDialog::on_seconds_changed);
    connect(frames_box, &QSpinBox::valueChanged, this, &OffsetDialog::on_frames_changed);
    connect(timecode_box, &QSpinBox::valueChanged, this, &OffsetDialog::on_timecode_changed);
    set_default_options();
    content->setLayout(layout);
    set_content_alignment(Qt::AlignCenter);
    setup_style_sheet();
}

QVBoxLayout* OffsetDialog::title_box()
{
    auto* box = new QVBoxLayout();
    box->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(translate("files_edit_set_offset"));
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    // Assistive software names the overlay by its title, as it names a window.
    setAccessibleName(title->text());
    auto* subtitle = new QLabel(QStringLiteral("%1 %2").arg(selected_count).arg(translate("sync_rac_titel_selected")));
    subtitle->setObjectName(QStringLiteral("subtitle"));
    subtitle->setAlignment(Qt::AlignCenter);
    box->addWidget(title, 0, Qt::AlignCenter);
    box->addWidget(subtitle, 0, Qt::AlignCenter);
    box->addSpacing(20);
    return box;
}

QWidget* OffsetDialog::divider()
{
    auto* line = new QFrame();
    line->setFrameShape(QFrame::HLine);
    line->setObjectName(QStringLiteral("divider"));
    return line;
}

QHBoxLayout* OffsetDialog::footer_box()
{
    auto* footer = new QHBoxLayout();
    footer->setSpacing(23);
    auto* cancel = new Button(translate("xml_cancel"), QStringLiteral("secondary"));
    auto* remove = new Button(translate("files_edit_set_offset_remove"), QStringLiteral("secondary"));
    auto* set = new Button(translate("files_edit_set_offset_set"), QStringLiteral("primary"));
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    set_escape_button(cancel);
    connect(remove, &QPushButton::clicked, this, &OffsetDialog::remove_timecode);
    connect(set, &QPushButton::clicked, this, &OffsetDialog::read_timecode);
    footer->addWidget(cancel);
    footer->addWidget(remove);
    footer->addWidget(set);
    return footer;
}

void OffsetDialog::setup_frame_rate_box()
{
    auto* label = new QLabel(translate("files_edit_set_offset_framerate"));
    label->setObjectName(QStringLiteral("menu-item-title"));
    frame_rate_box = new CustomComboBox();
    frame_rate_box->setAttribute(Qt::WA_StyledBackground);
    frame_rate_box->setAccessibleName(label->text());
    label->setBuddy(frame_rate_box);
    // The dialog shares ownership of the model, so it lasts as long as the dialog does.
    _frame_rates = offset_frame_rates_model();
    frame_rate_box->set_model(_frame_rates);
    // Selected before the signal is connected, so the initial choice does not run
    // on_frame_rate_changed.
    frame_rate_box->set_current_index(default_frame_rate_index(*_frame_rates));
    connect(frame_rate_box, &CustomComboBox::current_index_changed, this, &OffsetDialog::on_frame_rate_changed);
    grid->addWidget(label, 0, 0);
    grid->addWidget(frame_rate_box, 0, 1);
}

void OffsetDialog::setup_seconds_box()
{
    seconds_checkbox = new QCheckBox(translate("files_edit_set_offset_seconds"));
    seconds_checkbox->setObjectName(QStringLiteral("menu-item-title"));
    seconds_checkbox->setChecked(true);
    // The ticked box is disabled so that a click cannot untick it and leave no row chosen. This
    // matches the state on_checkbox_changed sets for a row picked later.
    seconds_checkbox->setEnabled(false);
    // form_value() reads this property back as the unit to send.
    seconds_checkbox->setProperty("offset_type", OffsetType::Seconds);
    seconds_box = new SecondsDoubleSpinBox();
    seconds_box->setDecimals(2);
    seconds_box->setSingleStep(0.01);
    seconds_box->setRange(-utils::MaxInt, utils::MaxInt);
    seconds_box->setAccessibleName(seconds_checkbox->text());
    grid->addWidget(seconds_checkbox, 1, 0);
    grid->addWidget(seconds_box, 1, 1);
}

void OffsetDialog::setup_frames_box()
{
    frames_checkbox = new QCheckBox(translate("files_edit_set_offset_frames"));
    frames_checkbox->setObjectName(QStringLiteral("menu-item-title"));
    frames_checkbox->setProperty("offset_type", OffsetType::Frames);
    frames_box = new QSpinBox();
    frames_box->setRange(-utils::MaxInt, utils::MaxInt);
    frames_box->setEnabled(false);
    frames_box->setAccessibleName(frames_checkbox->text());
    grid->addWidget(frames_checkbox, 2, 0);
    grid->addWidget(frames_box, 2, 1);
}

void OffsetDialog::setup_timecode_box()
{
    timecode_checkbox = new QCheckBox(QStringLiteral("HH:MM:SS:FF"));
    timecode_checkbox->setObjectName(QStringLiteral("menu-item-title"));
    timecode_checkbox->setProperty("offset_type", OffsetType::Timecode);
    // The rate is asked for at every use, so the box follows the chosen frame rate without being
    // told of a change.
    timecode_box = new TimecodeSpinBox([this] { return offset_fps(); });
    timecode_box->setRange(-utils::MaxInt, utils::MaxInt);
    timecode_box->setEnabled(false);
    timecode_box->setAccessibleName(timecode_checkbox->text());
    grid->addWidget(timecode_checkbox, 3, 0);
    grid->addWidget(timecode_box, 3, 1);
}

// Registers a row for the helpers that act on all rows. The map is read both ways: from checkbox
// to field for the value, and from field to checkbox when a row is ticked.
void OffsetDialog::connect_row(QCheckBox* checkbox, QAbstractSpinBox* spinbox)
{
    checkboxes.append(checkbox);
    spinboxes.append(spinbox);
    check_spin_box_mapper.insert(checkbox, spinbox);
    connect(checkbox, &QCheckBox::stateChanged, this,
            [this, spinbox](int state) { on_checkbox_changed(spinbox, state); });
}

void OffsetDialog::setup_style_sheet()
{
    setStyleSheet(utils::read_style_sheet(QStringLiteral("offset.qss")));
}

// Takes the chosen rate; if that is 0, the first selected file's preferred rate, or the engine's
// rate when there is no such file or it has no media info.
double OffsetDialog::offset_fps() const
{
    double fps = frame_rate_box->current_data().value<FrameRateOption>().fps();
    if (fps == 0) {
        fps = !selected_items.isEmpty() && selected_items.first()->media_info
                  ? selected_items.first()->media_info->preferredTimecodeFps()
                  : sdk()->fps();
    }
    // A file may itself report 0, so the engine's rate is the last resort here too.
    return fps == 0 ? sdk()->fps() : fps;
}

int OffsetDialog::default_frame_rate_index(const QAbstractListModel& model) const
{
    if (selected_items.isEmpty() || !selected_items.first()->media_info) {
        return 0;
    }
    // Cut to three decimals to meet the list's rates: 24000/1001 becomes 23.976. The tolerance
    // below still keeps it apart from 24.
    const double fps = std::nearbyint(selected_items.first()->media_info->preferredTimecodeFps() * 1000) / 1000;
    if (fps == 0) {
        return 0;
    }
    for (int row = 0; row < model.rowCount(); ++row) {
        const double rate = model.data(model.index(row), Qt::UserRole).value<FrameRateOption>().fps();
        if (std::fabs(rate - fps) < 0.001) {
            return row;
        }
    }
    return 0;
}

std::optional<qint64> OffsetDialog::offset_ms(int offset_type, double value) const
{
    double ms = 0;
    if (offset_type == OffsetType::Seconds) {
        ms = std::round(value * 1000);
    } else if (offset_type == OffsetType::Frames || offset_type == OffsetType::Timecode) {
        // Rounds to hundredths first, so the milliseconds match what the seconds field shows: 10
        // frames at 24 fps are 0.4167 s, shown as 0.42 and sent as 420 ms.
        ms = std::round(round_hundredths(value / offset_fps()) * 1000);
    }
    // The views carry the offset as a signed 32-bit count: never send one that would wrap.
    if (!(std::fabs(ms) <= utils::MaxInt)) {
        return std::nullopt;
    }
    return static_cast<qint64>(ms);
}

QCheckBox* OffsetDialog::checked_box() const
{
    for (QCheckBox* box : checkboxes) {
        if (box->isChecked()) {
            return box;
        }
    }
    return nullptr;
}

std::optional<std::pair<int, double>> OffsetDialog::form_value() const
{
    QCheckBox* box = checked_box();
    if (box == nullptr) {
        return std::nullopt;
    }
    QAbstractSpinBox* spinbox = check_spin_box_mapper.value(box);
    // The base class has no value(), hence the cast. It holds because the two fields other than
    // seconds_box are both QSpinBox objects. For the timecode row the value is a frame count.
    const double value = spinbox == seconds_box ? seconds_box->value() : static_cast<QSpinBox*>(spinbox)->value();
    return std::make_pair(box->property("offset_type").toInt(), value);
}

QStringList OffsetDialog::selected_paths() const
{
    QStringList paths;
    for (const AVItemMixin* item : selected_items) {
        paths.append(item->filepath);
    }
    return paths;
}

void OffsetDialog::mark_invalid(QAbstractSpinBox* box, bool invalid)
{
    box->setProperty("invalid", invalid);
    // Qt does not reevaluate style sheet rules when a dynamic property changes; polishing the
    // field again applies them.
    box->style()->unpolish(box);
    box->style()->polish(box);
}

// A value that cannot be sent marks its field and leaves the dialog open for correction; the mark
// goes at the field's next value change. With no row ticked, the dialog closes without calling the
// engine.
void OffsetDialog::read_timecode()
{
    const auto form = form_value();
    if (!form) {
        close();
        return;
    }
    const auto [unit, value] = *form;
    QAbstractSpinBox* field = check_spin_box_mapper.value(checked_box());
    // Text that is no timecode reads as 0, which would remove the offset: send nothing.
    if (unit == OffsetType::Timecode && !timecode_box->is_timecode_text()) {
        mark_invalid(field, true);
        return;
    }
    const std::optional<qint64> ms = offset_ms(unit, value);
    if (!ms) {
        mark_invalid(field, true);
        return;
    }
    // The engine call runs first, as an argument, and returns the paths it refused.
    set_offset_option(sdk()->set_offset_times(selected_paths(), *ms, unit), OffsetOption{*ms, unit});
    close();
}

void OffsetDialog::remove_timecode()
{
    // Ignores the form: an offset of 0 in seconds is what removes it.
    set_offset_option(sdk()->set_offset_times(selected_paths(), 0, OffsetType::Seconds),
                      OffsetOption{0, OffsetType::Seconds});
    close();
}

void OffsetDialog::set_offset_option(const QStringList& refused, const OffsetOption& option)
{
    // Only the files that took the offset remember it: a refused one (an export being written)
    // keeps the offset it had, and the next dialog shows that one.
    QStringList taken;
    for (const QString& path : selected_paths())
        if (!refused.contains(path))
            taken.append(path);
    if (!taken.isEmpty())
        emit offset_changed(taken, option);
}

void OffsetDialog::on_seconds_changed(double value)
{
    mark_invalid(seconds_box, false);
    const double fps = offset_fps();
    const int frames = clamp_frames(round_even(round_hundredths(value) * fps));
    // Without the blockers the other fields' handlers would write back a rounded value: 2.5 s at
    // 25 fps is 62.5 frames, rounded to 62, which would turn the seconds into 2.48. They silence
    // only the boxes' own signals, so the timecode box's inner line edit still updates its text.
    const QSignalBlocker frames_blocker(frames_box);
    const QSignalBlocker timecode_blocker(timecode_box);
    frames_box->setValue(frames);
    timecode_box->setValue(frames);
}

void OffsetDialog::on_frames_changed(int value)
{
    mark_invalid(frames_box, false);
    const double seconds = round_hundredths(value / offset_fps());
    const QSignalBlocker seconds_blocker(seconds_box);
    const QSignalBlocker timecode_blocker(timecode_box);
    seconds_box->setValue(seconds);
    // Takes the frame count directly rather than from the seconds, which have lost precision by
    // rounding.
    timecode_box->setValue(value);
}

// Leaves its own box alone, so text being typed there is not rewritten.
void OffsetDialog::on_timecode_changed(int value)
{
    mark_invalid(timecode_box, false);
    const double seconds = round_hundredths(value / offset_fps());
    const QSignalBlocker seconds_blocker(seconds_box);
    const QSignalBlocker frames_blocker(frames_box);
    seconds_box->setValue(seconds);
    frames_box->setValue(value);
}

// Makes the checkboxes behave like radio buttons. Everything is unticked and its field disabled,
// then the chosen row is restored, so the reset must come first. Signals stay blocked throughout
// because each setChecked would otherwise re-enter this handler.
void OffsetDialog::on_checkbox_changed(QAbstractSpinBox* spinbox, int state)
{
    if (state != Qt::Checked) {
        return;
    }
    auto* sender_box = check_spin_box_mapper.key(spinbox);
    block_all_checkboxes_signals(true);
    disable_all_spinboxes(true);
    check_all_checkboxes(false);
    sender_box->setChecked(true);
    sender_box->setEnabled(false);
    spinbox->setEnabled(true);
    block_all_checkboxes_signals(false);
}

// Keeps the ticked row's number and recalculates the others at the new rate. Going from 25 to 50
// fps, 2 s changes from 50 to 100 frames, while 50 frames change from 2 s to 1 s.
void OffsetDialog::on_frame_rate_changed(int)
{
    QCheckBox* box = checked_box();
    if (box == nullptr) {
        return;
    }
    QAbstractSpinBox* spinbox = check_spin_box_mapper.value(box);
    if (spinbox == seconds_box) {
        const double value = seconds_box->value();
        // Setting the value already held emits no valueChanged, so the detour through 0 forces the
        // handler to run. A value of 0 needs no update, being 0 at any rate.
        seconds_box->setValue(0);
        seconds_box->setValue(value);
    } else if (spinbox == timecode_box) {
        const int value = timecode_box->value();
        // The frame count is kept, not the typed text, which is formatted anew at the current
        // rate.
        timecode_box->setValue(0);
        timecode_box->setValue(value);
    } else {
        const int value = frames_box->value();
        frames_box->setValue(0);
        frames_box->setValue(value);
    }
}

void OffsetDialog::disable_all_spinboxes(bool disabled)
{
    for (QAbstractSpinBox* box : spinboxes) {
        box->setEnabled(!disabled);
    }
}

void OffsetDialog::check_all_checkboxes(bool checked)
{
    for (QCheckBox* box : checkboxes) {
        box->setChecked(checked);
        // Ticked and enabled are opposites here, so a ticked box cannot be clicked off.
        box->setEnabled(!checked);
    }
}

void OffsetDialog::block_all_checkboxes_signals(bool block)
{
    for (QCheckBox* box : checkboxes) {
        box->blockSignals(block);
    }
}

// Restores the first selected file's stored offset, whatever the others hold. Without one, the
// seconds row stays ticked at its initial value.
void OffsetDialog::set_default_options()
{
    if (selected_items.isEmpty() || !selected_items.first()->offset_option) {
        return;
    }
    const AVItemMixin* first = selected_items.first();
    const OffsetOption option = *first->offset_option;
    const double seconds = option.msecs / 1000.0;
    // Turns the stored milliseconds back into whole frames: 420 ms at 24 fps is 10.08, so 10
    // frames, which undoes the rounding in offset_ms().
    const double frames = round_even(seconds * (first->media_info ? sdk()->safe_media_fps(*first->media_info) : sdk()->fps()));
    if (option.type == OffsetType::Frames) {
        // Ticking the box switches the row through on_checkbox_changed, and setting the value then
        // fills the other two fields.
        frames_checkbox->setChecked(true);
        frames_box->setValue(clamp_frames(frames));
    } else if (option.type == OffsetType::Timecode) {
        timecode_checkbox->setChecked(true);
        timecode_box->setValue(clamp_frames(frames));
    } else {
        seconds_checkbox->setChecked(true);
        seconds_box->setValue(seconds);
    }
}
