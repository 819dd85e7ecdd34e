/*
 * Shows the program's name and version and, once update information arrives, whether a newer
 * version can be installed. The stored information is the shared state: _offers_newer compares it
 * with the running version, and both set_update_information and _retranslate_ui take the tip's
 * text from that answer, so a change of language keeps the new version on show. The update button
 * starts hidden, appears when a newer version is reported and hands the stored information to the
 * update dialog's code.
 */
#include "settings/about_setting.h"

#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <stdexcept>

#include "components/button.h"
#include "config.h"
#include "update/new_version_notify_dialog.h"
#include "update/updater.h"

AboutSetting::AboutSetting() : QWidget(nullptr)
{
    _setup_ui();
    _set_style_sheet();
}

void AboutSetting::_setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 160, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    auto* logo = new QLabel();
    logo->setFixedSize(60, 60);
    logo->setScaledContents(true);
    logo->setPixmap(QPixmap(QStringLiteral(":/images/logo.png")));
    // The object names and the style properties are what the selectors in _set_style_sheet match;
    // renaming one here without the other silently drops its look.
    logo->setObjectName(QStringLiteral("logo"));
    layout->addWidget(logo, 0, Qt::AlignCenter);
    layout->addSpacing(12);
    _app_name_label = new QLabel();
    _app_name_label->setAlignment(Qt::AlignCenter);
    _app_name_label->setObjectName(QStringLiteral("appName"));
    layout->addWidget(_app_name_label);
    layout->addSpacing(12);
    _version_label = new QLabel(QStringLiteral("V0.0.0"));
    _version_label->setText(Updater::instance()->current_version_display());
    _version_label->setAlignment(Qt::AlignCenter);
    _version_label->setProperty("style", QStringLiteral("tip"));
    layout->addWidget(_version_label);
    layout->addSpacing(50);
    _version_tip_label = new QLabel();
    _version_tip_label->setAlignment(Qt::AlignCenter);
    _version_tip_label->setProperty("style", QStringLiteral("tip"));
    layout->addWidget(_version_tip_label);
    _update_button = new Button(QStringLiteral("Update"), QStringLiteral("primary"));
    _update_button->setObjectName(QStringLiteral("update"));
    _update_button->setMinimumWidth(110);
    // Hidden until set_update_information finds a newer version; _retranslate_ui changes its text
    // but never its visibility.
    _update_button->hide();
    connect(_update_button, &QPushButton::clicked, this, &AboutSetting::_update);
    layout->addWidget(_update_button, 0, Qt::AlignHCenter);
    // Fills the labels and the button created above, so it has to come last. No information is
    // stored yet, so the tip first shows the latest-version text.
    _retranslate_ui();
}

void AboutSetting::_set_style_sheet()
{
    setStyleSheet(QStringLiteral(
        "#logo { width: 60px; height: 60px; border-radius: 10px; }\n"
        "#appName { font-weight: 700; font-size: 16px; color: rgba(204, 204, 204, 1); }\n"
        "QLabel[style=\"tip\"] { font-weight: 500; color: #999893; font-size: 14px; text-align: center; }\n"
        "QPushButton[style=\"primary\"] { min-width: 110px; height: 42px; border-radius: 21px; margin-top: 40px;"
        " background: rgba(255, 191, 0, 1); color: rgba(0, 0, 0, 1); font-size: 16px; line-height: 20px;"
        " padding: 0px 7px; font-weight: 900; text-align: center; outline: none; }"));
}

// True only when the running version compares as lower than the stored one; equal versions offer
// nothing. Without information it answers false before the comparison, which makes it the guard
// for code that dereferences the information.
bool AboutSetting::_offers_newer() const
{
    if (!_update_information) {
        return false;
    }
    const Updater* updater = Updater::instance();
    try {
        return Updater::_compare_version(updater->_current_version(), _update_information->version()) < 0;
    } catch (const std::invalid_argument&) {
        return false;  // an unreadable version offers nothing
    }
}

// Needs stored information, as it dereferences it unchecked; both callers ask _offers_newer first.
QString AboutSetting::_new_version_text() const
{
    return translate("setting_about_new_version") + QStringLiteral(" V") +
           Updater::extract_major_minor(_update_information->version());
}

void AboutSetting::set_update_information(const common::UpdateInformation& u)
{
    // Stored before the question is asked, because _offers_newer reads the member, not the
    // argument.
    _update_information = u;
    if (_offers_newer()) {
        _version_tip_label->setText(_new_version_text());
        _update_button->setVisible(true);
    }
}

void AboutSetting::_update()
{
    // Guards the dereference below should the slot run before any information was set.
    if (!_update_information) {
        return;
    }
    NewVersionNotifyDialog::apply_update(this, *_update_information);
}

// The translation helper sees the event first, then the base class gets it as well, so the
// widget's normal handling of changes still takes place.
void AboutSetting::changeEvent(QEvent* event)
{
    handle_change_event(event);
    QWidget::changeEvent(event);
}

void AboutSetting::_retranslate_ui()
{
    // The name is a constant and is not translated; the tip is chosen afresh on each call.
    _app_name_label->setText(QString::fromUtf8(config::APP_NAME));
    _version_tip_label->setText(_offers_newer() ? _new_version_text() : translate("setting_about_lastest_version"));
    _update_button->setText(translate("setting_about_btn_update"));
}
