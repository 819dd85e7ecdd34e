/*
 * Shows the conflicting files of a sync by group and carries out the choice between dropping the
 * sync and moving the files into new groups. conflict_groups turns the conflict map into what the
 * list shows, while the dialog keeps the map itself for resolveIffy. The widgets are built from
 * the outside in: the dialog creates the list, the list creates one row per group, and each row
 * breaks its own paths into lines. Both buttons act through the SyncSdkWrapper instance, and a
 * failed allocation is reported to standard output and the log.
 */
#include "components/conflict_dialog.h"

#include <QDebug>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>

#include "common/group_manager.h"
#include "common/sync_sdk_wrapper.h"
#include "common/widget_extension.h"
#include "components/dot.h"
#include "components/line.h"
#include "utils.h"

namespace {

// The dialog's layout has no side margins, so the subtitle, the lines and the failure text bring
// their own 40px here. The selectors match the object names and the style property set in
// _setup_ui; a name changed on one side only loses its rule.
const char* const kDialogSheet = R"(DialogFrame {
    padding: 0px;
    border-radius: 24px;
}
QLabel#title {
    color: rgba(204, 204, 204, 1);
    font-weight: 700;
    font-size: 18px;
}
QLabel#subtitle {
    color: #CCCCCC;
    font-size: 16px;
    font-weight: 700;
    margin: 0 40px;
}
HorizontalLine {
    margin: 0 40px;
}
QLabel#failure {
    color: #F0A03C;
    font-size: 14px;
    margin: 0 40px 24px 40px;
}
.QPushButton[style="primary"] {
    font-size: 14px;
}
.QPushButton[style="secondary"] {
    font-size: 14px;
})";

// Rows read as plain text: no highlight when hovered or focused.
const char* const kListSheet = R"(QListWidget {
    background: transparent;
    border: none;
    outline: none;
}
QListWidget::item {
    background: transparent;
}
QListWidget::item:hover {
    background: transparent;
    outline: none;
}
QListWidget::item:focus {
    background: transparent;
    outline: none;
})";

const char* const kRowSheet = R"(#group {
    color: rgba(153, 152, 147, 1);
    font-size: 14px;
    font-weight: 500;
    line-height: 18px;
}
#file {
    color: rgba(204, 204, 204, 1);
    font-size: 14px;
    font-weight: 500;
    line-height: 18px;
})";

// Why files stay in conflict when the engine cannot move them: every new group takes a number
// above the highest in use, and group numbers end at 32767.
const char* const kNoGroupLeft = "files stayed in conflict: no group number is left above 32767";

// A failed allocation goes to standard output as a diagnostic and to the log as an error.
void report_allocation_failure(const char* message)
{
    std::printf("auto allocate error: %s\n", message);
    // Standard output may be buffered when it goes to a pipe or a file; the flush hands the line
    // over at once.
    std::fflush(stdout);
    qCritical().noquote() << "Automatic allocation of conflicting files failed:" << message;
}

}  // namespace

ConflictGroups conflict_groups(const MapIffyGroups& iffy_files)
{
    ConflictGroups groups;
    // Group 3 with two paths and group 5 with one give two entries, the first holding two strings.
    // The path bytes are read as UTF-8.
    for (const auto& [id, paths] : iffy_files) {
        QStringList shown;
        for (const std::string& path : paths) {
            shown.append(QString::fromStdString(path));
        }
        groups.emplace_back(GroupManager::instance().group(id), shown);
    }
    return groups;
}

// _conflicts has to be filled before the body runs, because _setup_ui passes it to the list
// widget. _iffyFiles may follow the widgets, since only auto_allocate reads it, after a click.
ConflictDialog::ConflictDialog(const ConflictGroups& conflicts, const MapIffyGroups& iffy_files,
                               QWidget* parent)
    : I18nWidget<MaskDialog>(parent), _conflicts(conflicts)
{
    _set_style_sheet();
    _setup_ui();
    _iffyFiles = iffy_files;
}

void ConflictDialog::_set_style_sheet()
{
    setStyleSheet(QString::fromUtf8(kDialogSheet));
}

void ConflictDialog::_setup_ui()
{
    _layout = new QVBoxLayout();
    _layout->setContentsMargins(0, 40, 0, 40);
    _layout->setSpacing(0);

    auto* title = new QLabel(translate("home_import_exception_title"));
    title->setObjectName(QStringLiteral("title"));
    title->setWordWrap(true);
    title->setMinimumWidth(380);
    title->setAlignment(Qt::AlignHCenter);
    // Full width: a layout alignment would narrow the label below the width its height was
    // computed for, and cut off the question's last line.
    _layout->addWidget(title);
    _layout->addSpacing(40);

    auto* top_line = new HorizontalLine();
    top_line->setObjectName(QStringLiteral("topline"));
    _layout->addWidget(top_line);
    _layout->addSpacing(15);

    auto* subtitle = new QLabel(translate("home_import_exception_file"));
    subtitle->setObjectName(QStringLiteral("subtitle"));
    subtitle->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    _layout->addWidget(subtitle, 0, Qt::AlignLeft);
    _layout->addSpacing(7);

    auto* list = new ConflictListWidget(_conflicts);
    list->setContentsMargins(40, 0, 5, 0);
    _layout->addWidget(list);

    auto* bottom_line = new HorizontalLine();
    bottom_line->setObjectName(QStringLiteral("bottomline"));
    _layout->addWidget(bottom_line);
    _layout->addSpacing(40);

    // Shown when the allocation could not move every file.
    _failure = new QLabel(translate("home_import_exception_no_group"));
    _failure->setObjectName(QStringLiteral("failure"));
    _failure->setWordWrap(true);
    _failure->setAlignment(Qt::AlignHCenter);
    // The explicit hide keeps the label hidden when the dialog is shown, and a hidden widget takes
    // no room in the layout until auto_allocate shows it.
    _failure->hide();
    _layout->addWidget(_failure);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(40);
    buttons->setContentsMargins(40, 0, 40, 0);
    buttons->setAlignment(Qt::AlignCenter);
    _layout->addLayout(buttons);

    // Both buttons change the sync and neither is a Cancel, so Escape presses neither.
    auto* unsynced = new QPushButton(translate("home_import_exception_unsynced"));
    connect(unsynced, &QPushButton::clicked, this, &ConflictDialog::cancel);
    // Set before the button is first shown, so that the sheet's style rules already match when the
    // button is polished. Changing the property later would not restyle the button by itself.
    unsynced->setProperty("style", QStringLiteral("secondary"));
    buttons->addWidget(unsynced);

    auto* allocate = new QPushButton(translate("home_import_exception_auto_allocate"));
    connect(allocate, &QPushButton::clicked, this, &ConflictDialog::auto_allocate);
    allocate->setProperty("style", QStringLiteral("primary"));
    buttons->addWidget(allocate);

    content->setContentsMargins(0, 0, 0, 0);
    // The widgets above were created without a parent; installing the layout makes them children
    // of content, which then owns them.
    content->setLayout(_layout);
    set_content_alignment(Qt::AlignCenter);
}

void ConflictDialog::cancel()
{
    close();
    SyncSdkWrapper::instance()->reset_sync_info();
    SyncSdkWrapper::instance()->cancel_sync();
}

// There are three ways through. Files that stayed show the failure text and return with the dialog
// open, so the user can still press either button; a finished allocation starts the sync and
// closes. An exception from resolveIffy or sync is reported and also ends in close(), and none may
// leave the slot, because Qt does not support exceptions passing through its event loop.
void ConflictDialog::auto_allocate()
{
    try {
        SyncSdkWrapper* bridge = SyncSdkWrapper::instance();
        if (bridge->resolveIffy(_iffyFiles) == SyncSdkWrapper::Resolution::FilesStayed) {
            // Nothing is resolved, so nothing is synced again: the dialog stays with both of its
            // ways out and says why.
            report_allocation_failure(kNoGroupLeft);
            _failure->show();
            return;
        }
        // The settings are read back from the bridge, so the new run uses the type, frame rate and
        // modes it holds at this moment.
        bridge->sync(bridge->sync_type(), bridge->fps(), false, bridge->is_linear_time_mode(),
                     bridge->is_keep_camera_audio());
    } catch (const std::exception& error) {
        report_allocation_failure(error.what());
    } catch (...) {
        report_allocation_failure("unknown error");
    }
    close();
}

ConflictListWidget::ConflictListWidget(const ConflictGroups& conflicts)
    : QWidget(nullptr), _conflicts(conflicts)
{
    _setup_ui();
}

void ConflictListWidget::_setup_ui()
{
    setStyleSheet(QString::fromUtf8(kListSheet));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* list = new QListWidget();
    list->setSpacing(7);
    list->setContentsMargins(0, 0, 0, 0);
    list->viewport()->setContentsMargins(0, 0, 0, 20);
    // A group with many paths makes a tall row; scrolling by pixel lets the user stop inside it
    // instead of jumping from row to row.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setItemAlignment(Qt::AlignTop);
    layout->addWidget(list);

    for (const auto& [group, paths] : _conflicts) {
        auto* item = new QListWidgetItem();
        // The item must be in the list before setItemWidget can attach a row to it.
        list->addItem(item);
        auto* row = new ConflictItemWidget(group, paths);
        // A list view does not size items by their widgets, so the finished row's hint is copied.
        // The row builds its labels in its constructor, which makes the hint complete here.
        item->setSizeHint(row->sizeHint());
        list->setItemWidget(item, row);
    }
}

ConflictItemWidget::ConflictItemWidget(const common::GroupModelPtr& group, const QStringList& files)
    : QWidget(nullptr), _group(group), _files(files)
{
    _setup_ui();
}

// The limit is compared with glyph widths of the 14 point font set up in _setup_ui, so a change to
// that font calls for new limits here.
int ConflictItemWidget::wrap_width()
{
    return utils::is_macos() ? 255 : 350;
}

void ConflictItemWidget::_setup_ui()
{
    setStyleSheet(QString::fromUtf8(kRowSheet));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* badge = new QFrame();
    auto* badge_layout = new QHBoxLayout(badge);
    badge_layout->setContentsMargins(0, 0, 0, 0);
    badge_layout->setAlignment(Qt::AlignCenter);
    badge_layout->addWidget(new Dot(QColor(_group->color()), 10));
    auto* name = new QLabel(_group->name());
    name->setObjectName(QStringLiteral("group"));
    badge_layout->addWidget(name);
    row->addWidget(badge, 0, Qt::AlignTop | Qt::AlignLeft);
    row->addSpacing(12);

    auto* paths = new QVBoxLayout();
    paths->setSpacing(10);
    paths->setContentsMargins(0, 0, 0, 0);
    paths->setAlignment(Qt::AlignLeft);
    // The stretch of 1 gives the paths all the width that the badge and the gap leave over.
    row->addLayout(paths, 1);

    QFont font;
    font.setPointSize(14);
    font.setWeight(QFont::Medium);
    const QFontMetrics metrics(font);
    // Paths repeat their characters: each glyph's ink width is measured once per row.
    QHash<QChar, int> widths;
    const auto width_of = [&](QChar c) {
        auto known = widths.constFind(c);
        if (known == widths.cend()) {
            known = widths.insert(c, metrics.boundingRect(c).width());
        }
        return *known;
    };
    const int width = wrap_width();
    for (QString path : _files) {
        // Works on the loop's own copy, so _files keeps its separators: C:\clips\a.mp4 is shown as
        // C:/clips/a.mp4.
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        auto* label = new QLabel(WidgetExtension::wrap_line(width_of, path, width));
        label->setObjectName(QStringLiteral("file"));
        paths->addWidget(label, 0, Qt::AlignLeft | Qt::AlignTop);
    }
}
