// The media panel's list view: one row per imported file, in path order, in a list widget
// whose selection is the view's.
#pragma once

#include "avlist/av_view.h"

class QListWidget;
class QListWidgetItem;
class QVBoxLayout;

class AVList : public AVView
{
    Q_OBJECT

public:
    explicit AVList(QWidget* parent = nullptr);
    ~AVList() override;

    QListWidget* list_widget = nullptr;

    QList<AVItemMixin*> selected_items() const override;
    void select_all() override;

    // After an import that leaves one row and no selection, that row is selected.
    void set_default_selected_item();
    // Rows re-read their audio timecode, or only recolour their dots for a new preference.
    void update_audio_tc(const QStringList& paths);
    void on_prefer_audio_tc_changed(const QStringList& paths);
    // Marks exactly the rows of the conflicting files of the bridge's last sync result.
    void update_conflict_status();

protected:
    AVItemMixin* make_item(const QString& path, const MediaInfoPtr& record) override;
    void place_items(const QList<int>& rows, const QList<AVItemMixin*>& items) override;
    void drop_items(const QList<int>& rows, const QList<AVItemMixin*>& items) override;
    void select_where(const std::function<bool(const AVItemMixin&)>& passes) override;
    void paintEvent(QPaintEvent* event) override;
    void refresh_near_items() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QRect reveal_keyboard_menu_item() override;

private:
    void setup();
    void setup_style_sheet();
    QListWidget* list();
    void on_item_double_clicked(QListWidgetItem* row);
    // Shows the built rows in [first, last] at their entries and hides every other row.
    void show_rows(int first, int last);
    // Every built row goes to its entry's place.
    void place_built_rows();
    // The entries of the rows in [first, last] take the height of their built rows.
    void fit_entries(int first, int last);

    QVBoxLayout* _layout = nullptr;
};
