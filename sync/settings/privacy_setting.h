// The privacy page: the user-experience plan switch (stored; usage and crash reports go out only
// while it is on) and links to the plan's and the privacy policy's pages on the maker's site.
#pragma once

#include <QWidget>

#include "common/i18n_extensions.h"

class QCheckBox;
class QLabel;
class QPushButton;

class PrivacySetting : public I18nWidget<QWidget>
{
    Q_OBJECT

public:
    PrivacySetting();

    // "en-US", "zh-CN" or "zh-Tw" from the stored interface language.
    static QString _get_language_code();

    QLabel* _auto_label = nullptr;
    QLabel* _tip_label = nullptr;
    QCheckBox* _check_box = nullptr;
    QPushButton* _user_experience_button = nullptr;
    QPushButton* _privacy_policy_button = nullptr;

private slots:
    void _on_clicked();
    void _open_user_experience();
    void _open_privacy_policy();

protected:
    void _retranslate_ui() override;

private:
    void _setup_ui();
    void _set_style_sheet();
    void _open_page(const QString& path);
};
