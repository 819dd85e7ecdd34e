/*
 * Builds the update overlay once and then lets a worker's signals drive it. The constructor starts
 * nothing; an attempt begins with _update(). Progress reports move the bar and its label, and the
 * result reveals either Reopen or the error look with Close and Retry, from where _retry() leads
 * back into _update(). The thread member is the shared state: each attempt replaces it through
 * _release_thread(), and reject() consults it before letting the dialog end.
 */
#include "update/updating_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app_log.h"
#include "config.h"
#include "update/update_thread.h"
#include "update/updater.h"

// The dialog keeps its own copy of the update information, since each retry hands it to a new
// worker. It must be set before _setup_ui(), which reads the version from it.
UpdatingDialog::UpdatingDialog(const common::UpdateInformation& update_info, QWidget* parent)
    : MaskDialog(parent), _update_info(update_info)
{
    _setup_ui();
    _set_style_sheet();
}

UpdatingDialog::~UpdatingDialog() { _release_thread(); }

void UpdatingDialog::_setup_ui()
{
    const QString app_name = QString::fromUtf8(config::APP_NAME);
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 30, 0, 0);
    layout->setSpacing(0);

    auto* title = new QLabel(app_name + QLatin1Char(' ') + translate("update_page_title"));
    title->setObjectName(QStringLiteral("title"));
    layout->addWidget(title, 0, Qt::AlignHCenter | Qt::AlignTop);
    layout->addSpacing(90);

    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("logo"));
    logo->setFixedSize(80, 80);
    logo->setScaledContents(true);
    logo->setPixmap(QPixmap(QStringLiteral(":/images/logo.png")));
    layout->addWidget(logo, 0, Qt::AlignHCenter | Qt::AlignTop);
    layout->addSpacing(15);

    auto* name = new QLabel(app_name);
    name->setObjectName(QStringLiteral("name"));
    layout->addWidget(name, 0, Qt::AlignHCenter);
    layout->addSpacing(10);

    auto* version = new QLabel(translate("version_tips") + QLatin1Char(' ') +
                               Updater::extract_major_minor(_update_info.version()));
    version->setObjectName(QStringLiteral("version"));
    layout->addWidget(version, 0, Qt::AlignHCenter);
    layout->addSpacing(57);

    _progress = new QProgressBar;
    _progress->setOrientation(Qt::Horizontal);
    _progress->setValue(0);
    _progress->setMaximum(100);
    _progress->setTextVisible(false);
    _progress->setFixedHeight(4);
    _progress->setAccessibleName(translate("update_page_progress"));
    layout->addWidget(_progress);
    layout->addSpacing(15);

    _progress_label = new QLabel(translate("update_page_progress") + QStringLiteral(" 0%"));
    _progress_label->setObjectName(QStringLiteral("info"));
    layout->addWidget(_progress_label, 0, Qt::AlignHCenter);
    layout->addSpacing(50);

    bottom_frame = new QFrame;
    bottom_frame->setObjectName(QStringLiteral("bottom"));
    // Holds the row's height while all three buttons are hidden, so the widgets above need not
    // shift when buttons that fit into it appear.
    bottom_frame->setMinimumHeight(100);
    auto* buttons = new QHBoxLayout(bottom_frame);
    buttons->setSpacing(60);
    buttons->setContentsMargins(0, 0, 0, 0);
    const auto add_button = [&](const char* key, const char* look) {
        auto* button = new QPushButton(translate(key), bottom_frame);
        button->setProperty("style", QString::fromLatin1(look));
        button->hide();
        buttons->addWidget(button);
        return button;
    };
    _restart_button = add_button("update_page_btn_reopen", "primary");
    cancel_button = add_button("update_page_btn_close", "secondary");
    retry_button = add_button("update_page_btn_retry", "primary");
    connect(_restart_button, &QPushButton::clicked, this, [] { Updater::instance()->restart(); });
    connect(cancel_button, &QPushButton::clicked, this, &UpdatingDialog::_cancel);
    set_escape_button(cancel_button);
    connect(retry_button, &QPushButton::clicked, this, &UpdatingDialog::_retry);
    layout->addWidget(bottom_frame, 0, Qt::AlignHCenter);

    content->setLayout(layout);
    content->setContentsMargins(0, 0, 0, 0);
    set_content_alignment(Qt::AlignCenter);
}

// The ids in these selectors are the object names given in _setup_ui(), so both have to change
// together.
void UpdatingDialog::_set_style_sheet()
{
    setStyleSheet(QStringLiteral(
        "DialogFrame { padding: 0; }"
        "QLabel#title { font-weight: 900; color: rgba(210, 210, 210, 255); font-size: 20px; }"
        "QLabel#logo { background: rgba(255, 255, 255, 255); border-radius: 14px; }"
        "QLabel#name { font-size: 20px; font-weight: 900; text-align: center; color: rgba(204, 204, 204, 255); }"
        "QLabel#version { font-size: 14px; color: rgba(153, 152, 147, 255); }"
        ".QProgressBar { height: 4px; border-radius: 2px; background: rgba(255, 255, 255, 0.1); text-align: center;"
        " margin: 0px 150px; max-width: 400px; }"
        ".QProgressBar[style=\"error\"]::chunk { border-radius: 2px; background-color: rgba(254, 72, 67, 1); }"
        "QLabel#info { font-weight: 500; font-size: 14px; color: rgba(255, 191, 0, 1); }"
        "QLabel#info[style=\"error\"] { color: rgba(254, 72, 67, 1); }"
        "#bottom { height: 100px; }"));
}

// Connecting before start() means that no early report is lost. Qt queues signals emitted from
// another thread, so the dialog's slots run in its own.
void UpdatingDialog::_update()
{
    _release_thread();
    thread = new UpdateThread(_update_info, Updater::instance());
    connect(thread, &UpdateThread::progress_changed, this, &UpdatingDialog::_on_progress_changed);
    connect(thread, &UpdateThread::completed, this, &UpdatingDialog::_completed);
    thread->start();
}

void UpdatingDialog::_release_thread()
{
    if (!thread)
        return;
    // Signals emitted after this no longer reach the dialog, so an abandoned attempt cannot go on
    // reporting into a newer one.
    disconnect(thread, nullptr, this, nullptr);
    // Destroying a QThread that still runs aborts the program, so a running worker is left to
    // deleteLater on its finished signal; one that has ended or was never started goes at once.
    if (thread->isFinished() || !thread->isRunning())
        delete thread;
    else
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread = nullptr;
}

// The bar ignores values outside 0 to 100, while the label prints whatever arrives: 42 gives a bar
// at 42 and "42%".
void UpdatingDialog::_on_progress_changed(int progress, const QString&)
{
    _progress->setValue(progress);
    _progress->update();
    _progress_label->setText(translate("update_page_progress") + QLatin1Char(' ') + QString::number(progress) +
                             QLatin1Char('%'));
}

void UpdatingDialog::_set_error_look(bool error)
{
    const QString look = error ? QStringLiteral("error") : QString();
    _progress_label->setProperty("style", look);
    _progress->setProperty("style", look);
    // A changed dynamic property does not by itself make Qt match the style sheet's property
    // selectors again, so both widgets are polished anew.
    _progress_label->style()->polish(_progress_label);
    _progress->style()->polish(_progress);
}

void UpdatingDialog::_completed(bool succeed, const QString& message)
{
    app_log::info("update completed, result {} message {}", succeed ? "True" : "False", message.toStdString());
    if (succeed) {
        _restart_button->show();
        _progress_label->setText(translate("update_succeed"));
        _set_error_look(false);
        // The last progress report may have stopped short of 100, so success fills the bar itself;
        // a failure leaves it where it stood.
        _progress->setValue(100);
        _progress->update();
        return;
    }
    _progress_label->setText(translate("update_failed") + QStringLiteral(": ") + message);
    _set_error_look(true);
    cancel_button->show();
    retry_button->show();
}

void UpdatingDialog::_cancel()
{
    app_log::info("update dialog cancel");
    close();
}

// Close and Retry are hidden before the new worker starts, so a second click cannot replace it
// while it runs.
void UpdatingDialog::_retry()
{
    app_log::info("update dialog retry");
    _set_error_look(false);
    cancel_button->hide();
    retry_button->hide();
    _update();
}

// Drops the fraction, so 42.9 shows as 42, and leaves the percentage label as it is.
void UpdatingDialog::set_progress(double p) { _progress->setValue(static_cast<int>(p)); }

void UpdatingDialog::complete() { _restart_button->show(); }

void UpdatingDialog::_restart() { Updater::instance()->restart(); }

// The pointer alone is no sign of activity: after a failed attempt it still refers to the finished
// worker, so isRunning() decides.
void UpdatingDialog::reject()
{
    if (thread && thread->isRunning())
        return;
    MaskDialog::reject();
}
