// The About panel of the personal and system page: logo, product name, running version and,
// once a newer release is known, its notice and the Update button.
#pragma once

#include <QWidget>
#include <optional>

#include "common/i18n_extensions.h"
#include "common/records.h"

class Button;
class QLabel;

class AboutSetting : public QWidget, public I18nMixin
{
    Q_OBJECT

public:
    AboutSetting();

    const std::optional<common::UpdateInformation>& update_information() const { return _update_information; }
    // Stored whatever it offers; the notice and the button change only for a newer release.
    void set_update_information(const common::UpdateInformation& u);

    QLabel* _app_name_label;
    QLabel* _version_label;
    QLabel* _version_tip_label;
    Button* _update_button;

protected:
    void changeEvent(QEvent* event) override;
    void _retranslate_ui() override;

private slots:
    void _update();

private:
    void _setup_ui();
    void _set_style_sheet();
    bool _offers_newer() const;
    QString _new_version_text() const;

    std::optional<common::UpdateInformation> _update_information;
};
