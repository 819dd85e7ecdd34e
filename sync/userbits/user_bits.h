// The Sync Mode popup: a dark panel beside the tool column's sync-mode button in which the user
// picks timecode only, + date, + user bits or + sound roll; Confirm stores the mode, syncs again
// with it and reports the choice.
#pragma once

#include <QButtonGroup>
#include <QWidget>

#include "common/i18n_extensions.h"

class Button;
class QLabel;
class QRadioButton;
class QVBoxLayout;

// The painted panel with its title, the four modes and Confirm.
class UserBitsView : public I18nWidget<QWidget>
{
    Q_OBJECT

public:
    explicit UserBitsView(QWidget* parent);

    QLabel* title;
    QButtonGroup* button_group;
    Button* confirm_button;

public slots:
    void confirm();

protected:
    void paintEvent(QPaintEvent* event) override;
    void _retranslate_ui() override;

private:
    QVBoxLayout* _v_box_layout;
    QRadioButton* _tc_use_bits_check_box;
    QRadioButton* _tc_date_check_box;
    QRadioButton* _tc_sound_roll_check_box;
    QRadioButton* _tc_check_box;
};

// The frameless popup window around the panel; it places itself left of its target, level
// with the target's middle, and closes when the panel closes.
class UserBitsWidget : public QWidget
{
    Q_OBJECT

public:
    UserBitsWidget(QWidget* target, QWidget* parent);

    UserBitsView* view() const { return _view; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _target;
    UserBitsView* _view;
};
