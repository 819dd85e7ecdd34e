/*
 * Builds the export card once in the constructor and afterwards changes it only by writing into
 * the widgets made there. A repeating timer drives change_progress, and the bar's valueChanged
 * signal carries each new value on to the percentage label; OK, a failure or a finished count
 * stops the timer, and nothing starts it again. The detail panel is rendered whole from the
 * current settings, the export path and the failure reason, and again when the path or the reason
 * changes. A failure reason has to be stored before failed is emitted, since the failure slot
 * reads it.
 */
#include "export/loading.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/configuration_manager.h"
#include "common/sync_sdk_wrapper.h"
#include "components/button.h"
#include "config.h"

namespace {

// The platform tag of the build, as the environment line shows it.
constexpr const char* kPlatformTag =
#if defined(Q_OS_MACOS)
    "darwin";
#elif defined(Q_OS_WIN)
    "win32";
#else
    "linux";
#endif

QString flag_text(bool flag)
{
    return flag ? QStringLiteral("True") : QStringLiteral("False");
}

}  // namespace

LoadingDialog::LoadingDialog(const QString& file_name, const QString& /*detail*/, const QString& export_path,
                             QWidget* parent)
    : I18nWidget<MaskDialog>(parent)
    , _file_name(file_name)
    , _export_path(export_path)
{
    // Both labels have to exist before set_content_layout runs, because that method puts them into
    // the layout and hides the panel. They start without a parent and get one when the layout
    // takes them in.
    file_name_label = new QLabel(file_name);
    file_name_label->setAccessibleName(file_name);
    detail_text_area = new QLabel(_build_detail_text());
    detail_text_area->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    detail_text_area->setObjectName(QStringLiteral("detail"));
    set_content_layout();

    // Ticks arrive only through the event loop, so the bar stands still while the GUI thread is
    // blocked. At 10 ms a tick, the way from 0 to 99 takes about one second.
    __timer = new QTimer(this);
    connect(__timer, &QTimer::timeout, this, &LoadingDialog::change_progress);
    __timer->start(10);

    connect(this, &LoadingDialog::failed, this, &LoadingDialog::_show_failure);
    connect(this, &LoadingDialog::file_name_changed, this, &LoadingDialog::set_file_name);
    connect(this, &LoadingDialog::export_path_changed, this, &LoadingDialog::set_export_path);
}

// Called once, from the constructor. A second call would try to install another layout on content,
// which Qt refuses while the first one is in place.
void LoadingDialog::set_content_layout()
{
    set_stylesheet();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(35, 27, 35, 40);
    layout->setSpacing(0);

    _title_label = new QLabel(QStringLiteral("XML Export"));
    setAccessibleName(_title_label->text());
    _title_label->setObjectName(QStringLiteral("title"));
    _title_label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(_title_label);
    layout->addSpacing(37);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 5, 0);
    grid->setVerticalSpacing(0);
    grid->setHorizontalSpacing(10);
    // Only the middle column stretches, which pushes the percentage to the right edge. The icon
    // takes column 0 across both rows; name and percentage share row 0, and the bar lies below
    // them across columns 1 and 2.
    grid->setColumnStretch(1, 1);
    _icon = new QLabel;
    _icon->setObjectName(QStringLiteral("stateIcon"));
    _icon->setContentsMargins(0, 0, 0, 0);
    _icon->setAlignment(Qt::AlignCenter);
    _icon->setFixedSize(40, 40);
    _icon->setPixmap(QPixmap(QStringLiteral(":/images/homepage_export_waiting_n.png")));
    _icon->setScaledContents(true);
    _icon->setAccessibleName(QStringLiteral("Exporting"));
    grid->addWidget(_icon, 0, 0, 2, 1, Qt::AlignCenter);
    file_name_label->setProperty("progresslabel", true);
    grid->addWidget(file_name_label, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    progress_label = new QLabel(QStringLiteral("0%"));
    progress_label->setProperty("progresslabel", true);
    grid->addWidget(progress_label, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    progress_bar = new QProgressBar;
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    progress_bar->setFixedHeight(4);
    progress_bar->setTextVisible(false);
    progress_bar->setAccessibleName(QStringLiteral("Export progress"));
    connect(progress_bar, &QProgressBar::valueChanged, this, &LoadingDialog::on_progress_changed);
    grid->addWidget(progress_bar, 1, 1, 1, 2, Qt::AlignCenter);
    layout->addLayout(grid);
    layout->addSpacing(30);

    auto* detail_row = new QHBoxLayout;
    detail_row->setContentsMargins(0, 0, 0, 0);
    detail_row->setSpacing(0);
    detail_row->setAlignment(Qt::AlignLeft);
    auto* detail_label = new QLabel(QStringLiteral("Detailed Information"));
    detail_label->setObjectName(QStringLiteral("detailLabel"));
    detail_label->setAlignment(Qt::AlignCenter);
    detail_row->addWidget(detail_label);
    show_detail_button = new ToggleButton();
    show_detail_button->setObjectName(QStringLiteral("detailButton"));
    show_detail_button->setAccessibleName(QStringLiteral("Detailed Information"));
    show_detail_button->setToolTip(QStringLiteral("Detailed Information"));
    connect(show_detail_button, &QPushButton::toggled, this, &LoadingDialog::show_or_close_detail);
    detail_row->addWidget(show_detail_button, 0, Qt::AlignVCenter);
    layout->addLayout(detail_row);
    layout->addSpacing(15);

    auto* bottom = new QVBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    detail_text_area->setVisible(false);
    bottom->addWidget(detail_text_area);
    ok_button = new QPushButton(QStringLiteral("OK"));
    ok_button->setObjectName(QStringLiteral("ok"));
    ok_button->setProperty("style", QStringLiteral("primary"));
    connect(ok_button, &QPushButton::clicked, this, &LoadingDialog::on_ok);
    set_escape_button(ok_button);
    bottom->addWidget(ok_button, 0, Qt::AlignRight);
    layout->addLayout(bottom);

    content->setObjectName(QStringLiteral("rootFrame"));
    _h_box_layout->setAlignment(content, Qt::AlignCenter | Qt::AlignVCenter);
}

void LoadingDialog::set_stylesheet()
{
    // The selectors depend on the object names and properties given in set_content_layout, so
    // renaming one there silently drops its style. The leading dot in .QLabel limits a rule to
    // QLabel itself and leaves out subclasses.
    setStyleSheet(QStringLiteral(
        "DialogFrame { padding: 0px; border: none; background: #333333; border-radius: 16px; }\n"
        ".QLabel#title { color: rgba(204, 204, 204, 1); line-height: 25px; font-size: 20px; }\n"
        ".QLabel[progresslabel=\"true\"] { color: rgba(204, 204, 204, 1); line-height: 20px; font-size: 16px; }\n"
        ".QLabel#detailLabel { color: rgba(153, 152, 147, 1); font-size: 16px; font-weight: 900; margin-left: 5px; }\n"
        "#detailButton { background: rgba(255, 255, 255, 0); border-radius: 3px; width: 28px; height: 28px;"
        " image: url(:/images/export_detail_more.png); }\n"
        "#detailButton:hover { background: rgba(255, 255, 255, 0.1); }\n"
        "ToggleButton#detailButton:pressed { background: rgba(255, 255, 255, 0.05); }\n"
        "ToggleButton#detailButton:checked { image: url(:/images/export_detail_fold.png); }\n"
        "#detail { background: rgba(41, 41, 41, 1); border-radius: 10px; padding: 15px 15px 15px 15px;"
        " margin-bottom: 40px; }\n"
        "#ok { margin-right: 5px; }\n"));
}

QString LoadingDialog::title() const
{
    return _title_label->text();
}

void LoadingDialog::set_title(const QString& title)
{
    _title_label->setText(title);
    setAccessibleName(title);
}

void LoadingDialog::set_file_name(const QString& name)
{
    if (name == _file_name)
        return;
    _file_name = name;
    file_name_label->setText(name);
    file_name_label->setAccessibleName(name);
}

void LoadingDialog::set_export_path(const QString& path)
{
    // An unchanged path leaves the panel alone, including a text put there by set_detail. A new
    // path renders the whole panel again and replaces such a text.
    if (path == _export_path)
        return;
    _export_path = path;
    detail_text_area->setText(_build_detail_text());
}

void LoadingDialog::set_failure_reason(const QString& reason)
{
    if (reason == _failure_reason)
        return;
    _failure_reason = reason;
    detail_text_area->setText(_build_detail_text());
}

// QProgressBar ignores a value outside 0 to 100 and keeps the old one. While the timer runs, the
// next tick counts on from the value set here; 100 set before completion drops back to 99.
void LoadingDialog::set_progress(int progress)
{
    progress_bar->setValue(progress);
}

void LoadingDialog::set_detail(const QString& detail)
{
    detail_text_area->setText(detail);
}

void LoadingDialog::change_progress()
{
    // Before completion the value is capped: from 98 the tick gives 99, and from 99 it computes
    // 100 and falls back to 99. After completion the count goes on from where it stands, so from
    // 40 it needs 60 more ticks, about 600 ms, and the tick that reaches 100 stops the timer.
    int next = progress_bar->value() + 1;
    if (next >= progress_bar->maximum() && !is_completed())
        next = progress_bar->maximum() - 1;
    else if (next >= progress_bar->maximum())
        __timer->stop();
    // At the cap this sets the value the bar already has, so valueChanged is not emitted and the
    // label is not rewritten.
    progress_bar->setValue(next);
    progress_bar->update();
}

void LoadingDialog::on_progress_changed()
{
    progress_label->setText(QStringLiteral("%1%").arg(progress_bar->value()));
}

// isHidden tells whether the panel itself was hidden, even while the dialog is not on screen.
// isVisible would then be false for an unfolded panel too, and the panel could not be folded.
void LoadingDialog::show_or_close_detail()
{
    // The panel's own state decides, not the button's.
    detail_text_area->setVisible(detail_text_area->isHidden());
}

// completed tells that OK was pressed, whether or not is_completed is set. It is emitted after
// close(), so its receivers run when the card has already been asked to close.
void LoadingDialog::on_ok()
{
    __timer->stop();
    close();
    emit completed();
}

void LoadingDialog::_show_failure()
{
    // The timer stops first, because a later tick could write a percentage back into the label
    // emptied below. The bar keeps the value it had reached.
    __timer->stop();
    QString message = translate("xml_export_failed");
    if (message == QLatin1String("xml_export_failed"))
        message = QStringLiteral("Export failed. Please try again.");
    _title_label->setText(message);
    setAccessibleName(message);
    progress_label->setText(QString());
    // No hourglass on an export that has ended: the failed look, and the reason for readers.
    _icon->setPixmap(QPixmap(QStringLiteral(":/images/sync_fail_n.png")));
    _icon->setAccessibleName(QStringLiteral("Export failed"));
    if (!_failure_reason.isEmpty())
        setAccessibleDescription(_failure_reason);
}

QString LoadingDialog::_get_name_rule_display(common::ExportNameRule rule)
{
    using common::ExportNameRule;
    if (rule == ExportNameRule::VideoName)
        return QStringLiteral("video");
    if (rule == ExportNameRule::AudioName)
        return QStringLiteral("audio");
    if (rule == ExportNameRule::VideoNameAppendAudioName)
        return QStringLiteral("video + audio");
    // Whatever matched none of the tests above ends here, so a rule added to the enum would show
    // as "audio + video" until it gets a test of its own. _get_metadata_rule_display ends in the
    // same way.
    return QStringLiteral("audio + video");
}

QString LoadingDialog::_get_metadata_rule_display(common::ExportMetaDataRule rule)
{
    using common::ExportMetaDataRule;
    if (rule == ExportMetaDataRule::UseVideoDataOnly)
        return QStringLiteral("video only");
    if (rule == ExportMetaDataRule::UseAudioDataOnly)
        return QStringLiteral("audio only");
    if (rule == ExportMetaDataRule::UseAudioButPreserveVideoReel)
        return QStringLiteral("audio but preserve video reel");
    if (rule == ExportMetaDataRule::MergeAudioVideo)
        return QStringLiteral("merge audio and video");
    if (rule == ExportMetaDataRule::UseAudioForNonEcistentVideo)
        return QStringLiteral("audio for non ecistent video");
    return QStringLiteral("video for non existent audio");
}

QString LoadingDialog::_get_detail_template()
{
    // The numbers match the argument order in _build_detail_text: %1 is the environment, %2 to %7
    // the options, %8 the path, and %9 either nothing or a complete failure section with its own
    // heading.
    return QStringLiteral(
        "<html><head><style>"
        "* { margin: 0; padding: 0; }"
        ".title { color: rgba(89, 89, 89, 1); font-size: 14px; line-height: 18px; font-weight: 900; }"
        ".content { color: rgba(153, 152, 147, 1); font-size: 12px; line-height: 15px; }"
        ".fileContent { line-height: 18px; }"
        "</style></head><body>"
        "<p class=\"title\" style=\"margin-top: 0px;\">Software Environment</p>"
        "<p class=\"content\" style=\"margin-top: 8px;\">Velmora Sync Studio V1.0, %1</p>"
        "<p class=\"title\" style=\"margin-top: 20px;\">File Information</p>"
        "<p class=\"content fileContent\" style=\"margin-top: 8px;\">"
        "Metadata processing: %2<br/>"
        "Synchronized clip naming: %3<br/>"
        "Add sync-info suffixes: %4<br/>"
        "Mute audio timecode: %5<br/>"
        "Keep camera audio: %6<br/>"
        "Linear Timeline mode: %7<br/>"
        "Use File Creation Date to separate footage: TRUE<br/>"
        "MXF Importer: Apple Pro Video Formats MXF Importer</p>"
        "<p class=\"title\" style=\"margin-top: 20px;\">Export Path</p>"
        "<p class=\"content\" style=\"margin-top: 8px;\">%8</p>"
        "%9"
        "</body></html>");
}

// Path and reason are escaped because the label renders the text as HTML: a less-than sign in a
// folder name could otherwise be read as the start of a tag and swallow what follows.
QString LoadingDialog::_build_detail_text() const
{
    // The settings are read at each call and not kept from the start of the export, so a rebuild
    // after a settings change shows the new values.
    const common::SyncSettings& settings = ConfigurationManager::instance().sync_settings;
    const QString environment = QString::fromLatin1(kPlatformTag) + QLatin1Char(' ') + QString::fromUtf8(config::VERSION);
    // The failure's reason, once known, closes the panel.
    const QString failure =
        _failure_reason.isEmpty()
            ? QString()
            : QStringLiteral("<p class=\"title\" style=\"margin-top: 20px;\">Failure Reason</p>"
                             "<p class=\"content\" style=\"margin-top: 8px;\">") +
                  _failure_reason.toHtmlEscaped() + QStringLiteral("</p>");
    // One multi-argument arg() call, so that a "%" in a path is never taken for a placeholder.
    return _get_detail_template().arg(environment, _get_metadata_rule_display(settings.metadata_rule()),
                                      _get_name_rule_display(settings.name_rule()),
                                      flag_text(settings.add_suffix_enabled()),
                                      flag_text(settings.mute_audio_timecode_enabled()),
                                      flag_text(sdk()->is_keep_camera_audio()),
                                      flag_text(settings.linear_timeline_mode_enabled()), _export_path.toHtmlEscaped(),
                                      failure);
}
