/*
 * Shows the switch for the user-experience plan and two link buttons, and acts on them at once,
 * without a Done step. A click on the switch goes to _on_clicked(), which updates the shared
 * privacy settings, stores them and reports the result in a toast. The link buttons both end in
 * _open_page(), which builds an address from the website's base, a fixed path and the interface
 * language, and hands it to the desktop.
 */
#include "settings/privacy_setting.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "common/configuration_manager.h"
#include "components/info_bar.h"
#include "update/service_addresses.h"

PrivacySetting::PrivacySetting() : I18nWidget<QWidget>(nullptr)
{
    _setup_ui();
    _set_style_sheet();
}

void PrivacySetting::_setup_ui()
{
    // Giving the layout this widget as parent also installs it as the page's layout, so no
    // setLayout() call follows.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 90, 40, 0);
    layout->setSpacing(0);

    auto* plan = new QFrame(this);
    // The object names "auto" and "tip" are what the style sheet's #auto and #tip rules match.
    // Renaming one here without the other drops the frame's bottom line or the tip's smaller grey
    // text.
    plan->setObjectName(QStringLiteral("auto"));
    auto* grid = new QGridLayout(plan);
    grid->setContentsMargins(0, 20, 0, 20);
    grid->setSpacing(0);
    grid->setAlignment(Qt::AlignVCenter);
    _auto_label = new QLabel(plan);
    _tip_label = new QLabel(plan);
    _tip_label->setObjectName(QStringLiteral("tip"));
    _check_box = new QCheckBox(plan);
    _check_box->setChecked(ConfigurationManager::instance().privacy_settings.user_experience_plan());
    // clicked is emitted for a user's click but not by setChecked(). That lets _on_clicked() turn
    // the switch back without calling itself again; toggled would run the handler a second time.
    connect(_check_box, &QCheckBox::clicked, this, &PrivacySetting::_on_clicked);
    grid->addWidget(_auto_label, 0, 0);
    grid->addWidget(_tip_label, 1, 0);
    // The switch spans both text rows, so it stands centred beside the label and its tip, while
    // column 0 takes all spare width and pushes it to the right edge.
    grid->addWidget(_check_box, 0, 1, 2, 1);
    grid->setColumnStretch(0, 1);
    layout->addWidget(plan);

    _user_experience_button = new QPushButton(this);
    connect(_user_experience_button, &QPushButton::clicked, this, &PrivacySetting::_open_user_experience);
    _user_experience_button->setContentsMargins(0, 20, 0, 20);
    _user_experience_button->setCursor(Qt::PointingHandCursor);
    layout->addWidget(_user_experience_button, 0, Qt::AlignLeft);

    _privacy_policy_button = new QPushButton(this);
    connect(_privacy_policy_button, &QPushButton::clicked, this, &PrivacySetting::_open_privacy_policy);
    _privacy_policy_button->setCursor(Qt::PointingHandCursor);
    layout->addWidget(_privacy_policy_button, 0, Qt::AlignLeft);
    layout->addStretch(1);
    _retranslate_ui();
}

void PrivacySetting::_retranslate_ui()
{
    _auto_label->setText(translate("setting_privacy_user_plan"));
    _tip_label->setText(translate("setting_privacy_auto_tip"));
    _user_experience_button->setText(translate("setting_privacy_user_plan"));
    _privacy_policy_button->setText(translate("setting_privacy_privacy_policy"));
    // The switch reads as the plan it turns on and off.
    _check_box->setAccessibleName(_auto_label->text());
}

void PrivacySetting::_set_style_sheet()
{
    setStyleSheet(QStringLiteral(
        "QFrame#auto { border-bottom: 1px; border-color: rgba(64, 64, 64, 255); border-style: solid; }"
        ".QCheckBox::indicator { width: 40px; height: 40px; }"
        ".QCheckBox::indicator:unchecked { image: url(:images/general_switch_off.svg); }"
        ".QCheckBox::indicator:checked { image: url(:images/general_switch_on.svg); }"
        "QLabel { font-size: 14px; font-weight: 500; color: rgba(204, 204, 204, 255); }"
        "QLabel#tip { font-size: 12px; color: rgba(153, 152, 147, 255); margin-top: 7px; }"
        "QPushButton { font-size: 14px; font-weight: 500; color: rgba(204, 204, 204, 255); background: transparent;"
        " height: 56px; border-bottom: 1px; border-color: rgba(64, 64, 64, 255); border-style: solid; }"));
}

// The choice is stored before it is confirmed; a choice that cannot be stored is taken back.
void PrivacySetting::_on_clicked()
{
    // Qt flips the box before it emits clicked, so this is already the new choice and !enabled is
    // the one before the click.
    const bool enabled = _check_box->isChecked();
    ConfigurationManager& configuration = ConfigurationManager::instance();
    configuration.privacy_settings.set_user_experience_plan(enabled);
    if (!configuration.save_privacy_settings()) {
        // Record and switch are both put back. With only one of them restored, the page would show
        // a state that differs from the settings in memory.
        configuration.privacy_settings.set_user_experience_plan(!enabled);
        _check_box->setChecked(!enabled);
        ToastManager::instance()->show(translate("setting_save_failed"), 1000, window());
        return;
    }
    ToastManager::instance()->show(translate(enabled ? "privacy_plan_open_toast" : "privacy_plan_close_toast"), 1000,
                                   window());
}

// Language 2 gives "zh-CN" and 3 gives "zh-Tw"; every other number, including one outside the
// known range, falls back to "en-US".
QString PrivacySetting::_get_language_code()
{
    switch (ConfigurationManager::instance().app_settings.language()) {
    case 2:
        return QStringLiteral("zh-CN");
    case 3:
        return QStringLiteral("zh-Tw");
    default:
        return QStringLiteral("en-US");
    }
}

void PrivacySetting::_open_page(const QString& path)
{
    QUrl page = service_addresses::website_url();
    // The path is appended, not replaced, so a base address with a path of its own keeps it:
    // "/site" and "/ueoplan" give "/site/ueoplan". No separator is added, which is why the
    // callers' paths begin with a slash.
    page.setPath(page.path() + path);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("lang"), _get_language_code());
    // Replaces any query the base address had. With language 3 the page is opened with
    // "lang=zh-Tw".
    page.setQuery(query);
    QDesktopServices::openUrl(page);
}

void PrivacySetting::_open_user_experience() { _open_page(QStringLiteral("/ueoplan")); }

void PrivacySetting::_open_privacy_policy() { _open_page(QStringLiteral("/agreement/privacy")); }
