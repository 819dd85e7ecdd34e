// The media panel's two views: the list and the grid. So far each is a drop target that runs the
// import step and follows the engine's signals for its items; the rows and tiles themselves
// come with the views' own layouts.
#pragma once

#include <QStringList>

#include "avlist/av_list_mixin.h"
#include "avlist/drag_drop_mixin.h"
#include "avlist/menu_mixin.h"
#include "common/i18n_extensions.h"
#include "components/frame.h"

// What both views share: drops, the import step and the reactions to the engine.
class AVView : public I18nWidget<GroupFrame>, public MenuMixin, public AVListMixin
{
    Q_OBJECT

public:
    explicit AVView(QWidget* parent = nullptr);

    QList<AVItemMixin*> items() const override { return {}; }
    QList<AVItemMixin*> selected_items() const override { return {}; }

    // Removes the selected files; refused while a batch imports, as the engine forbids it.
    void remove_files();
    void create_new_sync_group();

public slots:
    void show_import_loading_dialog(const QStringList& files) { MenuMixin::show_import_loading_dialog(files); }

signals:
    void dropped(const QStringList& paths);
    void itemDoubleClicked(QWidget* item);

protected:
    QWidget* menu_host() override { return this; }

    VELMORA_DRAG_DROP_HANDLERS
};

class AVList : public AVView
{
    Q_OBJECT

public:
    explicit AVList(QWidget* parent = nullptr);
};

class AVGrid : public AVView
{
    Q_OBJECT

public:
    explicit AVGrid(QWidget* parent = nullptr);
};
