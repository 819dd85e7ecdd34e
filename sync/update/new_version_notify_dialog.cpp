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
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    content_frame = new QFrame(content);
    content_frame->setAutoFillBackground(true);
    // The two class selectors match exactly that class: the card picture goes on the plain
    // QFrame alone, never on the overlay's own frame.
    content->setStyleSheet(QStringLiteral(
        ".DialogFrame { background: transparent; }"
        ".QFrame { image: url(:/images/sync_version_updating.png); image-position: bottom; }"
        "QPushButton#close { image: url(:/images/sync_version_updating_delete.svg); width: 40px; height: 40px;"
        " background: transparent; outline: none; border: none; }"
        "QLabel#title { font-weight: 900; font-size: 16px; color: rgba(38, 38, 38, 1); }"
        "QLabel#info { font-weight: 500; font-size: 14px; color: rgba(89, 89, 89, 1); }"
        "QPushButton#update { min-width: 110px; border-radius: 17px; height: 34px; font-weight: 900;"
        " font-size: 13px; background: rgba(255, 191, 0, 1); color: rgba(18, 18, 18, 1); }"));
    content_frame->setFixedSize(240, 348);

    // Bottom to top: the button, the text, the title, then whatever room is left.
    auto* card = new QVBoxLayout(content_frame);
    card->setContentsMargins(0, 0, 0, 30);
    card->setDirection(QBoxLayout::BottomToTop);
    card->setSpacing(0);
    update_button = new QPushButton(I18nMixin::translate("update_now_btn"), content_frame);
    update_button->setObjectName(QStringLiteral("update"));
    connect(update_button, &QPushButton::clicked, this, &NewVersionNotifyDialog::_update);
    card->addWidget(update_button, 0, Qt::AlignHCenter | Qt::AlignTop);
    card->addSpacing(38);
    info = new QLabel(I18nMixin::translate("update_new_version_contant"), content_frame);
    info->setObjectName(QStringLiteral("info"));
    info->setWordWrap(true);
    info->setFixedWidth(200);
    info->setAlignment(Qt::AlignHCenter);
    card->addWidget(info, 0, Qt::AlignTop | Qt::AlignHCenter);
    card->addSpacing(10);
    title = new QLabel(I18nMixin::translate("update_new_version_title"), content_frame);
    title->setObjectName(QStringLiteral("title"));
    card->addWidget(title, 0, Qt::AlignHCenter);
    card->addStretch(1);

    column->addWidget(content_frame);
    column->addSpacing(30);
    // No text of its own: its picture is the cross; a reader hears its tooltip.
    close_button = new QPushButton(content);
    close_button->setObjectName(QStringLiteral("close"));
    close_button->setToolTip(I18nMixin::translate("update_page_btn_close"));
    close_button->setAccessibleName(close_button->toolTip());
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
    set_escape_button(close_button);
    column->addWidget(close_button);
    content->setLayout(column);
    set_content_alignment(Qt::AlignCenter);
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

