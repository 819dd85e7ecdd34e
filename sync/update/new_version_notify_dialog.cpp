#include "update/new_version_notify_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "components/button.h"

// So far it names the new version and closes; downloading it comes with the updater.
NewVersionNotifyDialog::NewVersionNotifyDialog(const QVariantMap& info, QWidget* parent)
    : MaskDialog(parent), _info(info)
{
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(new QLabel(_info.value(QStringLiteral("version_name")).toString(), content));
    auto* ok = new Button(QStringLiteral("OK"), QStringLiteral("primary"), content);
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(ok);
}
