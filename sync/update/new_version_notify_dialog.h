// Tells that a newer version exists and offers it.
#pragma once

#include <QVariantMap>

#include "components/mask_dialog.h"

class NewVersionNotifyDialog : public MaskDialog
{
    Q_OBJECT

public:
    NewVersionNotifyDialog(const QVariantMap& info, QWidget* parent);

private:
    QVariantMap _info;
};
