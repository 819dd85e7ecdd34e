/*
 * Provides the box that invites the user to import and the overlay that shows how far an import
 * has come. The box reports a left click and leaves the import to its receiver. The overlay takes
 * a running count through update_progress(), limits how often it is painted, and reports a cancel
 * by signal.
 */
#include "avlist/import_gui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "utils.h"

ImportWidget::ImportWidget(QWidget* parent) : I18nWidget<QWidget>(parent) { setup(); }

void ImportWidget::setup()
{
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setFixedSize(211, 122);
    setObjectName(QStringLiteral("import-box"));

    auto* outer = new QHBoxLayout(this);
    auto* column = new QVBoxLayout();
    column->setSpacing(5);
    outer->addLayout(column);
    outer->setAlignment(column, Qt::AlignCenter);

    auto* title_row = new QHBoxLayout();
    title_row->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(this);
    icon->setFixedSize(24, 24);
    icon->setScaledContents(true);
    icon->setPixmap(QPixmap(QStringLiteral(":/images/page_material_input_n.png")));
    import_label = new QLabel(this);
    import_label->setObjectName(QStringLiteral("import"));
    import_label->setAlignment(Qt::AlignCenter);
    title_row->addStretch();
    title_row->addWidget(icon);
    title_row->addWidget(import_label);
    title_row->addStretch();
    column->addLayout(title_row);

    import_tips_label = new QLabel(this);
    import_tips_label->setObjectName(QStringLiteral("tips"));
    import_tips_label->setWordWrap(true);
    import_tips_label->setAlignment(Qt::AlignCenter);
    import_tips_label->setTextFormat(Qt::PlainText);
    column->addWidget(import_tips_label);

    setup_style_sheet();
    // The labels are created without text and filled here, so this call must come after both
    // exist.
    _retranslate_ui();
}

void ImportWidget::setup_style_sheet() { setStyleSheet(utils::read_style_sheet(QStringLiteral("list.qss"))); }

void ImportWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    // Accepted for every button, so a press on the box does not travel on to its parent.
    event->accept();
}

void ImportWidget::_retranslate_ui()
{
    import_label->setText(translate("home_import"));
    import_tips_label->setText(translate("home_import_tips"));
}

ImportLoadingDialog::ImportLoadingDialog(int number_of_files, QWidget* parent)
    : MaskDialog(parent), number_of_files(number_of_files)
{
    // Needs number_of_files, already set by the initialiser list, for the bar's range and the
    // first count text.
    set_content_layout();
    _paint_timer = new QTimer(this);
    // One shot covers a whole run of values: the paint shows whatever value is the latest by then.
    _paint_timer->setSingleShot(true);
    connect(_paint_timer, &QTimer::timeout, this, &ImportLoadingDialog::paint_progress);
}

void ImportLoadingDialog::setup_style_sheet() { setStyleSheet(utils::read_style_sheet(QStringLiteral("loading.qss"))); }

void ImportLoadingDialog::set_content_layout()
{
    setup_style_sheet();
    content->setObjectName(QStringLiteral("rootFrame"));

    import_loading_title_label = new QLabel(translate("analyzing_media"), content);
    import_loading_title_label->setObjectName(QStringLiteral("title"));

    progress_bar = new QProgressBar(content);
    progress_bar->setRange(0, number_of_files);
    progress_bar->setValue(0);
    progress_bar->setFixedHeight(4);
    progress_bar->setTextVisible(false);
    progress_bar->setOrientation(Qt::Horizontal);

    analyzed_label = new QLabel(analyzed_label_text(0), content);
    analyzed_label->setObjectName(QStringLiteral("detailLabel"));

    cancel_btn = new QPushButton(translate("xml_cancel"), content);
    cancel_btn->setObjectName(QStringLiteral("cancel"));
    connect(cancel_btn, &QPushButton::clicked, this, &ImportLoadingDialog::on_cancel);
    set_escape_button(cancel_btn);

    auto* layout = new QVBoxLayout(content);
    layout->addWidget(import_loading_title_label, 0, Qt::AlignHCenter);
    layout->addSpacing(37);
    layout->addWidget(progress_bar);
    layout->addSpacing(40);
    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(0);
    bottom->addWidget(analyzed_label);
    bottom->addStretch();
    bottom->addWidget(cancel_btn);
    layout->addLayout(bottom);
}

// With 12 files and a progress of 3 this gives "3 / 12 " followed by the translated words.
QString ImportLoadingDialog::analyzed_label_text(int progress) const
{
    return QString::number(progress) + QStringLiteral(" / ") + QString::number(number_of_files) + QLatin1Char(' ')
           + translate("files_analyzed");
}

void ImportLoadingDialog::update_progress(int value)
{
    // Counts arrive once per turn of a GUI thread that is busy adding rows, and the overlay's
    // shadow makes every paint of the bar or the count render the window with all its rows.
    // So the bar and the count take each value at once but are painted a few times a second:
    // immediately when the last paint is long enough ago (and for the full count), otherwise
    // when the interval is over.
    progress_bar->setUpdatesEnabled(false);
    // With updates off, setValue() and setText() below change the widgets without causing a paint
    // of their own.
    analyzed_label->setUpdatesEnabled(false);
    progress_bar->setValue(value);
    analyzed_label->setText(analyzed_label_text(value));
    // Before the first paint the clock is not valid, so the first value is painted at once.
    const bool too_soon = _last_paint.isValid() && !_last_paint.hasExpired(MinPaintInterval);
    if (too_soon && value < number_of_files) {
        // A running timer is left alone; restarting it for each value would put the paint off for
        // as long as values keep coming. The wait is the rest of the interval: if that were 200 ms
        // and the last paint 50 ms ago, it would be 150 ms. The lower bound of 1 covers the
        // interval running out between the check and this line.
        if (!_paint_timer->isActive())
            _paint_timer->start(int(std::max<qint64>(1, MinPaintInterval - _last_paint.elapsed())));
        // Updates stay off on this path until the timer calls paint_progress().
        return;
    }
    paint_progress();
}

void ImportLoadingDialog::paint_progress()
{
    // When update_progress() gets here directly, a timer may still be pending and would paint the
    // same value again.
    _paint_timer->stop();
    _last_paint.start();
    progress_bar->setUpdatesEnabled(true);
    analyzed_label->setUpdatesEnabled(true);
    // repaint() draws at once, without waiting for the busy event loop, and covers the bar and the
    // count together.
    content->repaint();
}

void ImportLoadingDialog::on_cancel()
{
    // Disabled first, so a second click cannot emit the signal again. The dialog does not close
    // itself here; it only announces the cancel.
    cancel_btn->setEnabled(false);
    emit cancelled();
}
