#include "update/new_version_notify_dialog.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app_log.h"
#include "common/i18n_extensions.h"
#include "update/service_addresses.h"
#include "update/updating_dialog.h"
#include "utils.h"

NewVersionNotifyDialog::NewVersionNotifyDialog(const common::UpdateInformation& update_info, QWidget* parent)
    : MaskDialog(parent), _update_info(update_info)
{
    _setup_ui();
}

void NewVersionNotifyDialog::_setup_ui()
{
    content->setStyleSheet(QStringLiteral(
        ".QFrame { background: white; border-radius: 12px; }"
        "QPushButton#close { width: 40px; height: 40px; border-radius: 20px; background: rgba(79, 79, 79, 1);"
        " color: rgba(208, 212, 209, 1); font-size: 18px; }"
        "QLabel#title { font-weight: 900; font-size: 16px; color: rgba(38, 38, 38, 1); }"
        "QLabel#info { font-weight: 500; font-size: 14px; color: rgba(89, 89, 89, 1); }"
        "QPushButton#update { min-width: 110px; border-radius: 17px; height: 34px; font-weight: 900;"
        " font-size: 13px; background: rgba(255, 191, 0, 1); color: rgba(18, 18, 18, 1); }"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    content_frame = new QFrame(content);
    content_frame->setFixedSize(240, 348);
    content_frame->setAutoFillBackground(true);
    auto* card = new QVBoxLayout(content_frame);
    card->setContentsMargins(20, 20, 20, 24);
    card->addStretch(1);
    title = new QLabel(I18nMixin::translate("update_new_version_title"), content_frame);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    card->addWidget(title);
    card->addSpacing(10);
    info = new QLabel(I18nMixin::translate("update_new_version_contant"), content_frame);
    info->setObjectName(QStringLiteral("info"));
    info->setAlignment(Qt::AlignCenter);
    info->setWordWrap(true);
    info->setMaximumWidth(200);
    card->addWidget(info, 0, Qt::AlignHCenter);
    card->addSpacing(20);
    update_button = new QPushButton(I18nMixin::translate("update_now_btn"), content_frame);
    update_button->setObjectName(QStringLiteral("update"));
    connect(update_button, &QPushButton::clicked, this, &NewVersionNotifyDialog::_update);
    card->addWidget(update_button, 0, Qt::AlignHCenter);
    column->addWidget(content_frame);
    column->addSpacing(30);

    close_button = new QPushButton(QStringLiteral("\u2715"), content);
    close_button->setObjectName(QStringLiteral("close"));
    close_button->setFixedSize(40, 40);
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
    column->addWidget(close_button, 0, Qt::AlignHCenter);
}

void NewVersionNotifyDialog::_update()
{
    app_log::info("new version update clicked, version {} uri {}", _update_info.version().toStdString(),
                  _update_info.uri().toStdString());
    close();
    apply_update(this, _update_info);
}

void NewVersionNotifyDialog::apply_update(QWidget* parent, const common::UpdateInformation& update_info)
{
    if (utils::is_windows()) {
        QUrl page = service_addresses::website_url();
        page.setPath(page.path() + QStringLiteral("/velmoraTc/software"));
        page.setFragment(QStringLiteral("download"));
        QDesktopServices::openUrl(page);
        return;
    }
    auto* dialog = new UpdatingDialog(update_info, parent->window());
    dialog->_update();
    dialog->exec();
}

