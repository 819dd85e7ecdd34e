/*
 * Builds a menu beside a stack of panels and paints a dot next to the About entry when a newer
 * release is known. A show starts the check thread; its finished signal leads to
 * _on_check_for_updates, which hands the result to the About panel and asks for a repaint, and
 * paintEvent reads it back from that panel. Menu and stack are tied by row number alone, so the
 * texts in _retranslate_ui and the panels in _setup_ui must keep the same order.
 */
#include "settings/app_settings.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "components/line.h"
#include "config.h"
#include "update/check_for_updates_thread.h"
#include "update/updater.h"
#include "utils.h"

AppSettings::AppSettings() : QFrame(nullptr)
{
    _setup_ui();
    _set_style_sheet();
    // Created without a parent, so that destroying the page does not destroy a running thread with
    // it; the destructor decides when it goes.
    _check_for_updates_thread = new CheckForUpdatesThread();
    // The page is the context: a result that arrives after the page is gone is dropped.
    connect(_check_for_updates_thread, &QThread::finished, this, &AppSettings::_on_check_for_updates);
    _closed = false;
}

AppSettings::~AppSettings()
{
    CheckForUpdatesThread* thread = _check_for_updates_thread;
    // Qt aborts the program when a running QThread is destroyed, so only a thread that never
    // started or has already ended is deleted here.
    if (!thread->isRunning()) {
        delete thread;
        return;
    }
    // Released on the GUI thread once its run has ended; the second call covers a run that
    // ended before the connection existed (deleteLater may be called more than once).
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (thread->isFinished()) {
        thread->deleteLater();
    }
}

void AppSettings::_setup_ui()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* left = new QVBoxLayout();
    left->setContentsMargins(30, 60, 30, 0);
    left->setSpacing(0);
    left_tab_container = new QListWidget(this);
    left_tab_container->setObjectName(QStringLiteral("menu"));
    left_tab_container->setContentsMargins(0, 0, 0, 0);
    left_tab_container->setSpacing(0);
    left_tab_container->setAccessibleName(QStringLiteral("menu"));
    left->addWidget(left_tab_container, 1, Qt::AlignHCenter);
    layout->addLayout(left, 0);
    layout->addWidget(new VerticalLine());
    auto* stack = new QStackedWidget();
    stack->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack, 1);
    // Language is page 0, Feedback page 1 and About page 2, matching the menu rows; go_to_feedback
    // relies on Feedback being 1.
    stack->addWidget(new LanguageSetting());
    stack->addWidget(new Feedback());
    _about_setting = new AboutSetting();
    stack->addWidget(_about_setting);
    connect(left_tab_container, &QListWidget::currentRowChanged, stack, &QStackedWidget::setCurrentIndex);
    // Fills the still empty menu, so it has to run before the first row can be selected below.
    _retranslate_ui();
    left_tab_container->setCurrentRow(0);
}

void AppSettings::_set_style_sheet()
{
    // The menu background has to stay transparent: the dot is painted on the page itself,
    // underneath the list.
    setStyleSheet(QStringLiteral(
        "QListWidget#menu { background: transparent; border: none; outline: none; font-size: 14px; font-weight: 500; }\n"
        "QListWidget#menu::item { border: none; outline: none; color: rgba(204, 204, 204, 1); font-size: 14px;"
        " font-weight: 500; padding-left: 20px; margin: 0px 10px; min-height: 52px; }\n"
        "QListWidget#menu::item:selected { background: rgba(255, 255, 255, 0.1); border-radius: 8px; }"));
}

void AppSettings::go_to_feedback()
{
    left_tab_container->setCurrentRow(1);
}

void AppSettings::showEvent(QShowEvent*)
{
    _closed = false;
    // A show while a check runs starts nothing more.
    _check_for_updates_thread->start();
}

void AppSettings::closeEvent(QCloseEvent* event)
{
    _closed = true;
    event->accept();
}

void AppSettings::_on_check_for_updates()
{
    // The thread has finished by now, so its result is no longer being written. A page closed and
    // shown again during one check still takes that result, because showEvent clears _closed.
    const auto& [exists, information] = _check_for_updates_thread->res;
    if (exists && information && !_closed) {
        _about_setting->set_update_information(*information);
        update();
    }
}

void AppSettings::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    const auto& information = _about_setting->update_information();
    if (!information) {
        return;
    }
    try {
        // The panel keeps information about any release, so the comparison is made here: an equal
        // or older version gets no dot, nor does one the comparison rejects with
        // std::invalid_argument.
        if (Updater::_compare_version(QString::fromUtf8(config::VERSION), information->version()) >= 0) {
            return;
        }
    } catch (const std::invalid_argument&) {
        return;
    }
    // The entry is found by its translated text, which must come from the same key as in
    // _retranslate_ui; without a match no dot is drawn.
    const QString about = translate("setting_about");
    QListWidgetItem* item = nullptr;
    for (int row = 0; row < left_tab_container->count(); ++row) {
        if (left_tab_container->item(row)->text() == about) {
            item = left_tab_container->item(row);
            break;
        }
    }
    if (!item) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::transparent);
    painter.setBrush(QColor(255, 191, 0, 255));
    const QRect item_rect = left_tab_container->visualItemRect(item);
    QFont font;
    font.setPointSize(14);
    const QRect text_rect = QFontMetrics(font).boundingRect(about);
    const int offset = utils::is_windows() ? 30 : 40;
    // The dot goes just right of the text and near its vertical middle. On Windows, an item 52
    // high with text 40 wide and 18 high puts it 30 + 40 = 70 right of the item's left edge and 17
    // + 2 = 19 below its top.
    const QPointF local(item_rect.left() + offset + text_rect.width(),
                        item_rect.top() + (item_rect.height() - text_rect.height()) / 2.0 + 2);
    const QPointF point = left_tab_container->mapToParent(local);
    painter.drawEllipse(QRectF(point, QSizeF(6, 6)));
}

void AppSettings::changeEvent(QEvent* event)
{
    handle_change_event(event);
    QFrame::changeEvent(event);
}

void AppSettings::_retranslate_ui()
{
    // Read before the list is cleared, since clearing loses the selection; it is -1 during setup,
    // which selects nothing.
    const int row = left_tab_container->currentRow();
    const QStringList texts{translate("setting_language"), translate("setting_feedback"), translate("setting_about")};
    // Clearing reports row -1, which leaves the shown panel as it is.
    const QSignalBlocker blocker(left_tab_container);
    left_tab_container->clear();
    left_tab_container->addItems(texts);
    left_tab_container->setCurrentRow(row);
}
