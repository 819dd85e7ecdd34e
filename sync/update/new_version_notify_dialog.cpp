#include "update/new_version_notify_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "common/i18n_extensions.h"
#include "components/button.h"

// So far it names the new version and closes; downloading it comes with the updater.
NewVersionNotifyDialog::NewVersionNotifyDialog(const QVariantMap& info, QWidget* parent)
    : MaskDialog(parent), _info(info)
{
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 20, 24, 20);
    auto* title = new QLabel(I18nMixin::translate("update_new_version_title"), content);
    title->setProperty("style", "title");
    layout->addWidget(title);
    auto* version = new QLabel(I18nMixin::translate("version_tips") + _info.value(QStringLiteral("version_name")).toString(),
                               content);
    version->setProperty("style", "content");
    layout->addWidget(version);
    auto* ok = new Button(I18nMixin::translate("export_wait_btn_ok"), QStringLiteral("primary"), content);
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(ok);
}
