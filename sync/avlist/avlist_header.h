// The strip above the media panel's pages: list/grid switches (usable only while files are
// imported) with hover tips, and the import icon.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "common/i18n_extensions.h"

class HoveredIconButton2;
class TextTooltip;

class AVListHeader : public I18nWidget<QWidget>
{
    Q_OBJECT

public:
    explicit AVListHeader(QWidget* parent = nullptr);

    QString mode;
    HoveredIconButton2* icon_list = nullptr;
    HoveredIconButton2* icon_grid = nullptr;
    HoveredIconButton2* icon_add = nullptr;
    QPointer<TextTooltip> tooltip;

    void set_icon_enabled(bool enabled);
    void set_icon_style();
    void set_icon_opacity();
    void remove_icon_opacity();
    void show_tooltip(QWidget* icon);
    void hide_tooltip();

public slots:
    void on_files_changed();
    void on_mode_switch_enabled(bool enabled);
    void switch_list_mode();

signals:
    void list_mode_switched(const QString& mode);

protected:
    // Assistive software reads the icons by the texts of their tips.
    void _retranslate_ui() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setup();
    void setup_style_sheet();
    static void set_opacity(QWidget* target, qreal value);
    static void remove_opacity(QWidget* target);
};
