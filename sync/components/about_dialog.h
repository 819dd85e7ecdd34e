// The About box: logo, product name, version, copyright years, the sister brand's shop link and
// the build identifier on one card, with a close button below it.
#pragma once

#include <QDate>
#include <QString>

#include "common/i18n_extensions.h"
#include "components/mask_dialog.h"

class About : public I18nWidget<MaskDialog>
{
    Q_OBJECT

public:
    // version: the version line exactly as shown.
    About(QWidget* parent, const QString& version);

    // "build-<number>-<5 hex>-<5 hex>-<environment>" from the build constants.
    static QString build_identifier();
    // The two copyright lines for the year of today.
    static QString _copy_right(const QDate& today = QDate::currentDate());

private:
    void _setup_ui();
    void _set_style_sheet();

    QString _version;
};
