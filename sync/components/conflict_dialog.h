// The question after a sync whose files overlap on one track: the conflicting files by sync
// group, and the two ways out (leave everything unsynced, or move them into new groups and
// sync again).
#pragma once

#include <QStringList>
#include <QWidget>

#include <utility>
#include <vector>

#include "common/group_model.h"
#include "common/i18n_extensions.h"
#include "components/mask_dialog.h"
#include "syncRecords.h"

class QLabel;
class QVBoxLayout;

// What the dialog lists: each group's model with its conflicting paths, in the order shown.
using ConflictGroups = std::vector<std::pair<common::GroupModelPtr, QStringList>>;

// The list for a sync result's conflict map: each group's shown model (an unknown group number
// gets a default one) with its paths, in ascending group number.
ConflictGroups conflict_groups(const MapIffyGroups& iffy_files);

class ConflictDialog : public I18nWidget<MaskDialog>
{
    Q_OBJECT

public:
    // conflicts is what the list shows; iffy_files is the sync result's own conflict map, handed
    // back to the engine unchanged by the automatic allocation.
    ConflictDialog(const ConflictGroups& conflicts, const MapIffyGroups& iffy_files, QWidget* parent);

public slots:
    // Gives the sync up: the dialog closes, then the bridge and the engine drop the result and
    // every file's group.
    void cancel();
    // Moves the conflicting files into new groups and syncs again; the dialog closes last. When
    // the engine had to leave files in their group, it neither syncs nor closes: it says so.
    void auto_allocate();

private:
    void _set_style_sheet();
    void _setup_ui();

    ConflictGroups _conflicts;
    QVBoxLayout* _layout = nullptr;
    QLabel* _failure = nullptr;
    MapIffyGroups _iffyFiles;
};

// The scrolling list of the dialog: one row per group.
class ConflictListWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ConflictListWidget(const ConflictGroups& conflicts);

private:
    void _setup_ui();

    ConflictGroups _conflicts;
};

// One row: the group's dot and name, beside its paths broken into lines that fit the row.
class ConflictItemWidget : public QWidget
{
    Q_OBJECT

public:
    ConflictItemWidget(const common::GroupModelPtr& group, const QStringList& files);

    // The width at which the paths are broken: narrower on macOS.
    static int wrap_width();

private:
    void _setup_ui();

    common::GroupModelPtr _group;
    QStringList _files;
};
