#include "settings/feedback.h"

#include <QButtonGroup>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "app_log.h"
#include "common/file_dialog.h"
#include "components/button.h"
#include "components/image_viewer.h"
#include "components/info_bar.h"
#include "components/line.h"
#include "components/loading.h"
#include "components/message_box.h"
#include "config.h"
#include "data_collect.h"
#include "update/service_addresses.h"
#include "utils.h"

namespace {

constexpr int ServiceTimeoutMs = 30000;

DescriptionEditView::PictureChooser picture_chooser;
Feedback::RequestHold request_hold;

// Runs send once the busy overlay has shown a moment, unless page has gone by then.
void start_request(QObject* page, std::function<void()> send)
{
    if (!request_hold) {
        QTimer::singleShot(300, page, std::move(send));
        return;
    }
    request_hold([page = QPointer<QObject>(page), send = std::move(send)] {
        if (page)
            send();
    });
}

// An address on the maker's web service for this device.
QUrl service_url(const QString& reference)
{
    return service_addresses::service_base_url().resolved(
        QUrl(reference + QStringLiteral("?device=%1").arg(utils::machine_id())));
}

struct ServiceReply {
    int http_status = 0;
    QByteArray body;
};

// Sends the request and waits for the reply in a local event loop, 30 s at most. Throws when no
// reply came (connection, certificate, time-out).
ServiceReply post_and_wait(QNetworkRequest request, const std::function<QNetworkReply*(QNetworkAccessManager&,
                                                                                        const QNetworkRequest&)>& post)
{
    QNetworkAccessManager network;
    request.setSslConfiguration(service_addresses::ssl_configuration());
    request.setTransferTimeout(ServiceTimeoutMs);
    std::unique_ptr<QNetworkReply> reply(post(network, request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw std::runtime_error(reply->errorString().toStdString());
    return {status.toInt(), reply->readAll()};
}

// The service's own verdict: a JSON object whose "status" is the number 200. Throws when the
// body is no JSON object or has no "status" at all: that is no answer of the service's.
QJsonObject service_answer(const QByteArray& body, bool* accepted)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (!document.isObject())
        throw std::runtime_error("the answer is no JSON object: " + error.errorString().toStdString());
    const QJsonObject answer = document.object();
    if (!answer.contains(QLatin1String("status")))
        throw std::runtime_error("the answer has no status");
    const QJsonValue status = answer.value(QLatin1String("status"));
    *accepted = status.isDouble() && status.toDouble() == 200;
    return answer;
}

// The busy overlay over `owner`'s window while a request waits. It closes after every outcome:
// through the closer the owner's work calls when it is over, and at once when the owner goes
// before that (the settings dialog closed under the overlay), so that it never stays over the
// window registered as a shown dialog.
components::LoadingDialog* show_busy_overlay(QWidget* owner, const QString& text)
{
    auto* overlay = new components::LoadingDialog(owner->window(), text);
    QObject::connect(owner, &QObject::destroyed, overlay, &QWidget::close);
    overlay->show();
    return overlay;
}

std::function<void()> closer_of(components::LoadingDialog* overlay)
{
    return [overlay = QPointer<components::LoadingDialog>(overlay)] {
        if (overlay)
            overlay->close();
    };
}

// Characters as a person counts them: an emoji is one.
qsizetype code_points(const QString& text) { return text.toUcs4().size(); }

// The form as an HTML form sends it: UTF-8, "+" for a space, every other character outside
// the unreserved set escaped. The values go in as typed, so a "%41" the user wrote arrives
// as "%41", never decoded to "A" on the way.
QByteArray form_body(const Feedback::Form& form)
{
    QByteArray body;
    for (const auto& [key, value] : form) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value, " ").replace(' ', '+');
    }
    return body;
}

// Makes the document's raw text (where a no-break space is one) `wanted` in one undo step,
// replacing only the part that differs: from `from` at the latest and through `through`
// (positions in `wanted`) at least, so that the text around the change stays where the edit
// left it. A character of two UTF-16 units is never split.
void replace_differing_part(QTextDocument* document, const QString& wanted, qsizetype from, qsizetype through)
{
    const QString text = document->toRawText();
    qsizetype prefix = 0;
    while (prefix < std::min({text.size(), wanted.size(), from}) && text[prefix] == wanted[prefix])
        ++prefix;
    if (prefix > 0 && wanted[prefix - 1].isHighSurrogate())
        --prefix;
    qsizetype suffix = 0;
    while (suffix < std::min(text.size() - prefix, wanted.size() - std::max(prefix, through)) &&
           text[text.size() - 1 - suffix] == wanted[wanted.size() - 1 - suffix])
        ++suffix;
    if (suffix > 0 && wanted[wanted.size() - suffix].isLowSurrogate())
        --suffix;
    if (prefix + suffix == text.size() && prefix + suffix == wanted.size())
        return;
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.setPosition(static_cast<int>(prefix));
    cursor.setPosition(static_cast<int>(text.size() - suffix), QTextCursor::KeepAnchor);
    cursor.insertText(wanted.mid(prefix, wanted.size() - suffix - prefix));
    cursor.endEditBlock();
}

}  // namespace

// ---- The form --------------------------------------------------------------------------------

Feedback::Feedback() : QWidget(nullptr)
{
    _setup_ui();
    _set_style_sheet();
}

void Feedback::set_request_hold(RequestHold hold) { request_hold = std::move(hold); }

void Feedback::changeEvent(QEvent* event)
{
    handle_change_event(event);
    QWidget::changeEvent(event);
}

void Feedback::_setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 40, 40, 40);
    layout->setSpacing(0);
    const auto caption_row = [&](QLabel*& caption, int gap) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* star = new QLabel(QStringLiteral("*"), this);
        star->setObjectName(QStringLiteral("star"));
        row->addWidget(star, 0, Qt::AlignLeft);
        row->addSpacing(gap);
        if (caption) {
            row->addWidget(caption, 1);
        }
        layout->addLayout(row);
        return row;
    };

    _contact_email_label = new QLabel(this);
    _contact_email_label->setObjectName(QStringLiteral("field"));
    caption_row(_contact_email_label, 2);
    layout->addSpacing(15);
    _email_edit = new QLineEdit(this);
    _contact_email_label->setBuddy(_email_edit);
    connect(_email_edit, &QLineEdit::textChanged, this, &Feedback::_form_update);
    layout->addWidget(_email_edit);
    layout->addSpacing(30);

    QLabel* none = nullptr;
    QHBoxLayout* type_row = caption_row(none, 4);
    _feedback_type_group = new QButtonGroup(this);
    _issues_radio_button = new QRadioButton(this);
    _suggestions_radio_button = new QRadioButton(this);
    _feedback_type_group->addButton(_issues_radio_button, FeedbackType::Issues);
    _feedback_type_group->addButton(_suggestions_radio_button, FeedbackType::Suggestions);
    _issues_radio_button->setChecked(true);
    type_row->addWidget(_issues_radio_button);
    type_row->addSpacing(100);
    type_row->addWidget(_suggestions_radio_button);
    type_row->addStretch(1);
    layout->addSpacing(30);

    _description_label = new QLabel(this);
    _description_label->setObjectName(QStringLiteral("field"));
    caption_row(_description_label, 2);
    layout->addSpacing(15);
    _edit = new DescriptionEditView;
    _edit->setFixedHeight(204);
    _description_label->setBuddy(_edit->edit());
    connect(_edit->edit(), &QPlainTextEdit::textChanged, this, &Feedback::_form_update);
    layout->addWidget(_edit);
    layout->addStretch(1);

    _submit_button = new QPushButton(this);
    _submit_button->setProperty("style", QStringLiteral("primary"));
    _submit_button->setEnabled(false);
    connect(_submit_button, &QPushButton::clicked, this, &Feedback::_submit);
    layout->addWidget(_submit_button, 0, Qt::AlignHCenter | Qt::AlignBottom);
    _retranslate_ui();
}

void Feedback::_retranslate_ui()
{
    _contact_email_label->setText(translate("setting_contact_email"));
    _email_edit->setPlaceholderText(translate("setting_contact_email_text"));
    _email_edit->setAccessibleName(_contact_email_label->text());
    _issues_radio_button->setText(translate("setting_feedback_encountered_issue"));
    _suggestions_radio_button->setText(translate("setting_feedback_usage_suggestion"));
    _description_label->setText(translate("setting_feedback_problem_description"));
    _edit->edit()->setAccessibleName(_description_label->text());
    _edit->edit()->setPlaceholderText(
        translate("setting_feedback_problem_description_text").replace(QStringLiteral("\\n"), QStringLiteral("\n")));
    _submit_button->setText(translate("setting_feedback_btn_submit"));
}

void Feedback::_set_style_sheet()
{
    setStyleSheet(QStringLiteral(
        "#star { font-size: 16px; font-weight: 500; color: rgba(255, 191, 0, 1); }"
        "#field { font-size: 16px; font-weight: 700; text-align: left; color: rgba(153, 152, 147, 1); }"
        "QLineEdit { font-size: 14px; color: rgba(204, 204, 204, 1); placeholder-text-color: #787878; }"
        "QPushButton[style=\"primary\"]:disabled { background: rgba(255, 191, 0, 0.3); color: rgba(0, 0, 0, 0.3); }"
        "QRadioButton { font-size: 14px; font-weight: 400; color: rgba(204, 204, 204, 1); }"));
}

void Feedback::_form_update()
{
    _submit_button->setEnabled(!_email_edit->text().isEmpty() && !_edit->text().isEmpty());
}

void Feedback::_submit()
{
    const QString email = _email_edit->text();
    if (!utils::validate_email(email)) {
        ToastManager::instance()->show(QStringLiteral("email error"), 1000, window());
        return;
    }
    const QUrl address = service_url(QStringLiteral("feedback/submit/"));
    const QString subject = _feedback_type_group->checkedId() == FeedbackType::Issues ? QStringLiteral("issues")
                                                                                       : QStringLiteral("suggestions");
    const QStringList file_urls = _edit->images();
    const Form form = {
        {QStringLiteral("email"), email},
        {QStringLiteral("subject"), subject},
        {QStringLiteral("content"), _edit->text()},
        {QStringLiteral("platform"), QString::number(utils::machine_id())},
        {QStringLiteral("product"), QString::number(utils::product_id())},
        {QStringLiteral("file_urls"), file_urls.join(QLatin1Char(','))},
        {QStringLiteral("product_version"), QString::fromUtf8(config::VERSION)},
    };
    QStringList fields;
    for (const auto& [key, value] : form)
        fields << key + QLatin1Char('=') + value;
    app_log::info("post feedback data {}", fields.join(QLatin1Char('&')).toStdString());

    const auto close_overlay = closer_of(show_busy_overlay(this, translate("setting_feedback_picture_uploading")));
    start_request(this, [this, close_overlay, address, form] { _send_feedback(close_overlay, address, form); });
    DataCollector::instance()->feedback(email, subject, _edit->text(), file_urls);
}

void Feedback::_send_feedback(const std::function<void()>& func, const QUrl& url, const Form& payload)
{
    // The settings dialog can go while the request waits, whatever comes of the request (a
    // reply, no connection, a time-out): from then on nothing of this page is touched.
    const QPointer<Feedback> page(this);
    bool succeeded = false;
    try {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        const QByteArray body = form_body(payload);
        const ServiceReply reply = post_and_wait(request, [&](QNetworkAccessManager& network, const QNetworkRequest& r) {
            return network.post(r, body);
        });
        bool accepted = false;
        if (page && reply.http_status == 200)
            service_answer(reply.body, &accepted);
        if (accepted) {
            _reset();
            succeeded = true;
        }
    } catch (const std::exception& error) {
        app_log::error("feedback submit exception, {}", error.what());
    }
    if (!page) {
        func();  // nothing left to tell
        return;
    }
    if (!succeeded)
        ToastManager::instance()->show(translate("setting_feedback_submit_failed_toast"), 1000, window());
    func();
    if (succeeded) {
        auto* box = new MessageBox(window(), QStringLiteral("\U0001F60A") +
                                                             translate("setting_feedback_submit_success_popup"));
        box->show();
    }
}

void Feedback::_reset()
{
    _email_edit->setText(QString());
    _issues_radio_button->setChecked(true);
    _edit->edit()->setPlainText(QString());
    _edit->reset();
}

// ---- The description editor ------------------------------------------------------------------

void DescriptionEditView::set_picture_chooser(PictureChooser chooser) { picture_chooser = std::move(chooser); }

DescriptionEditView::DescriptionEditView(QWidget* parent) : QFrame(parent)
{
    _setup_ui();
    _set_style_sheet();
}

void DescriptionEditView::changeEvent(QEvent* event)
{
    handle_change_event(event);
    QFrame::changeEvent(event);
}

void DescriptionEditView::_setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 15, 0, 2);
    layout->setSpacing(0);
    _edit = new QPlainTextEdit(this);
    connect(_edit->document(), &QTextDocument::contentsChange, this, &DescriptionEditView::_on_contents_change);
    connect(_edit, &QPlainTextEdit::textChanged, this, &DescriptionEditView::_on_text_changed);
    _edit->setPlaceholderText(QStringLiteral("Please describe the issue you encountered:\n1.Opened a feature or "
                                             "setting.\n2.Problem during an action.\n3.Any additional details."));
    _edit->setMaximumHeight(80);
    layout->addWidget(_edit);
    layout->addSpacing(19);
    layout->addWidget(new HorizontalLine);
    layout->addSpacing(15);

    _scroll_area = new QScrollArea(this);
    _scroll_area->installEventFilter(this);
    _scroll_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll_area->setWidgetResizable(true);
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("images"));
    strip->setContentsMargins(15, 0, 15, 0);
    _images_layout = new QHBoxLayout(strip);
    _images_layout->setAlignment(Qt::AlignTop);
    _images_layout->setContentsMargins(0, 0, 0, 0);
    _images_layout->setSpacing(10);
    _add_button = new Button(QString(), std::nullopt, strip);
    _add_button->setObjectName(QStringLiteral("add"));
    connect(_add_button, &QPushButton::clicked, this, &DescriptionEditView::_add_images);
    _images_label = new QLabel(strip);
    _images_label->setObjectName(QStringLiteral("placeholder"));
    _images_layout->addWidget(_add_button);
    _images_layout->addWidget(_images_label);
    _images_layout->addStretch(1);
    _scroll_area->setWidget(strip);
    layout->addWidget(_scroll_area);
    _retranslate_ui();
}

void DescriptionEditView::_set_style_sheet()
{
    setStyleSheet(QStringLiteral(
        "DescriptionEditView { background: rgba(64, 64, 64, 1); border-radius: 8px; }"
        "#add { width: 60px; height: 60px; image: url(:/images/personal_feedback_picture_add); background: transparent;"
        " outline: none; border: none; }"
        "QScrollArea { background: transparent; }"
        "#images { background: transparent; }"
        "#placeholder { font-size: 14px; color: #787878; }"
        "QPlainTextEdit { font-size: 14px; text-align: center; line-height: 20px; color: rgba(204, 204, 204, 1);"
        " selection-background-color: rgba(255, 191, 0, 1); margin: 0 15px; placeholder-text-color: #787878; }"
        "HorizontalLine { color: rgba(255, 255, 255, 0.1); margin: 0 15px; }"
        "UploadImage { width: 60px; height: 60px; border-radius: 8px; }"));
}

void DescriptionEditView::_retranslate_ui()
{
    _add_button->setAccessibleName(translate("setting_feedback_problem_upload_pictures"));
    _add_button->setToolTip(_add_button->accessibleName());
    _update();
}

QString DescriptionEditView::text() const { return _edit->toPlainText(); }

void DescriptionEditView::_add_images()
{
    app_log::info("start add image");
    if (_images.size() + 1 > MAXIMUM_COUNT) {
        app_log::info("images count is greater than {}", MAXIMUM_COUNT);
        return;
    }
    QWidget* top = window();
    const QString path = picture_chooser ? picture_chooser(top) : centered_file_dialog(top, [top] {
        return QFileDialog::getOpenFileName(top, QStringLiteral("select images"), QString(),
                                            QStringLiteral("Images (*.png *.jpg *.jpeg)"));
    });
    if (path.isEmpty()) {
        app_log::info("choose empty file");
        return;
    }
    const auto close_overlay = closer_of(show_busy_overlay(this, translate("setting_feedback_picture_uploading")));
    const QFileInfo file(path);
    if (!file.isFile() || file.size() >= IMAGE_SIZE_LIMIT) {
        ToastManager::instance()->show(translate(file.isFile() ? "setting_feedback_picture_limit_5mb"
                                                               : "setting_feedback_picture_upload_failed"),
                                       1000, top);
        close_overlay();
        return;
    }
    start_request(this, [this, close_overlay, path] { _upload(close_overlay, path); });
}

void DescriptionEditView::_upload(const std::function<void()>& func, const QString& file_name)
{
    // As with the form: once the editor has gone during the wait, nothing of it is touched.
    const QPointer<DescriptionEditView> editor(this);
    bool attached = false;
    try {
        QFile file(file_name);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + file_name.toStdString() + ": " + file.errorString().toStdString());
        const QByteArray bytes = file.readAll();
        const ServiceReply reply = post_and_wait(
            QNetworkRequest(service_url(QStringLiteral("feedback/singleUpload/"))),
            [&](QNetworkAccessManager& network, const QNetworkRequest& request) {
                auto* parts = new QHttpMultiPart(QHttpMultiPart::FormDataType);
                QHttpPart part;
                QString quoted = file_name;
                quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
                part.setHeader(QNetworkRequest::ContentDispositionHeader,
                               QStringLiteral("form-data; name=\"upload_file\"; filename=\"%1\"").arg(quoted));
                part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
                part.setBody(bytes);
                parts->append(part);
                QNetworkReply* sent = network.post(request, parts);
                parts->setParent(sent);
                return sent;
            });
        bool accepted = false;
        QJsonObject answer;
        if (editor && reply.http_status == 200)
            answer = service_answer(reply.body, &accepted);
        if (accepted) {
            const QJsonValue url = answer.value(QLatin1String("file_url"));
            if (!url.isString())
                throw std::runtime_error("the answer has no file_url");
            auto* thumbnail = new UploadImage(file_name, url.toString());
            connect(thumbnail, &UploadImage::clicked, this, &DescriptionEditView::_on_delete);
            _images_layout->insertWidget(0, thumbnail);
            _images.append(url.toString());
            _update();
            attached = true;
            app_log::info("upload image success");
        }
    } catch (const std::exception& error) {
        app_log::error("upload image exception, {}", error.what());
    }
    if (!editor) {
        func();
        return;
    }
    if (!attached)
        ToastManager::instance()->show(translate("setting_feedback_picture_upload_failed"), 1000, window());
    func();
}

void DescriptionEditView::_on_delete(QWidget* sender)
{
    auto* thumbnail = qobject_cast<UploadImage*>(sender);
    if (!thumbnail || !_images.removeOne(thumbnail->url())) {
        app_log::error("delete image exception, {}", "the picture is not on the strip");
        return;
    }
    _images_layout->removeWidget(thumbnail);
    thumbnail->deleteLater();
    _update();
}

void DescriptionEditView::_update()
{
    const qsizetype count = _images.size();
    _images_label->setText(count > 0 ? QStringLiteral("%1/%2").arg(count).arg(MAXIMUM_COUNT)
                                     : translate("setting_feedback_problem_upload_pictures"));
    _add_button->setVisible(count != MAXIMUM_COUNT);
}

void DescriptionEditView::reset()
{
    const int items = _images_layout->count();
    if (items <= 3)
        return;
    for (int i = items - 4; i >= 0; --i) {
        QLayoutItem* item = _images_layout->takeAt(i);
        if (!item)
            continue;
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    _images.clear();
    _update();
}

void DescriptionEditView::_on_contents_change(int position, int, int added)
{
    _grown_at = position;
    _grown_by = added;
}

void DescriptionEditView::_on_text_changed()
{
    // The cut's own change comes back here before the cut returns: it is within the cap then,
    // and even if it were not, it is never cut again from inside the cut.
    if (_cutting)
        return;
    // The raw text: the plain one has a no-break space as a space, which a text made again
    // from it would keep.
    const QString text = _edit->document()->toRawText();
    qsizetype excess = code_points(text) - MAXIMUM_TEXT_LENGTH;
    if (excess <= 0)
        return;
    const QScopedValueRollback<bool> cutting(_cutting, true);
    // The excess goes from the end of what was just added, wherever that was (at the caret, at
    // an offset an assistive tool chose, the whole text set at once): a paste keeps its first
    // characters and the text around it stays whole. Positions are UTF-16 units, as the
    // document counts them; a character of two units is cut whole.
    const qsizetype length = text.size();
    const qsizetype grown_from = std::clamp<qsizetype>(_grown_at, 0, length);
    const qsizetype grown_to = std::clamp<qsizetype>(qsizetype(_grown_at) + _grown_by, grown_from, length);
    const auto cut_back = [&](qsizetype from, qsizetype limit) {
        while (excess > 0 && from > limit) {
            from -= (from - 2 >= limit && text[from - 1].isLowSurrogate() && text[from - 2].isHighSurrogate()) ? 2 : 1;
            --excess;
        }
        return from;
    };
    const qsizetype kept_to = cut_back(grown_to, grown_from);
    // Text that was already too long before this change loses its end as well.
    const qsizetype tail_from = excess > 0 ? cut_back(length, grown_to) : length;
    // Whatever is left over lies before the change: taken from its end.
    const qsizetype head_from = excess > 0 ? cut_back(grown_from, 0) : grown_from;

    QTextDocument* document = _edit->document();
    // The cut belongs to the edit that made the text too long: one Undo takes both away, Redo
    // brings back the capped text. As a step of its own, an Undo would undo only the cut and
    // the cap would cut again, so that the edit itself could never be undone. Qt joins nothing
    // to a lone insert (a keystroke, an assistive insert), so the edit is taken back and made
    // again capped, as one step. Only a recorded edit is taken back: after an Undo there is a
    // Redo, and an edit made while Undo is off (a text set whole) is no step at all.
    if (document->isUndoRedoEnabled() && document->isUndoAvailable() && !document->isRedoAvailable()) {
        // Qt may have merged the edit with the typing before it, which the Undo takes back as
        // well: the caret is put back where the cut alone would have left it.
        const auto after_cut = [&](qsizetype position) {
            qsizetype removed = 0;
            for (const auto& [from, to] : {std::pair{head_from, grown_from}, {kept_to, grown_to}, {tail_from, length}})
                removed += std::clamp(position, from, to) - from;
            return static_cast<int>(position - removed);
        };
        const QTextCursor caret = _edit->textCursor();
        const int anchor = after_cut(caret.anchor());
        const int position = after_cut(caret.position());
        const QString capped = text.left(head_from) + text.mid(grown_from, kept_to - grown_from) +
                               text.mid(grown_to, tail_from - grown_to);
        document->undo();
        replace_differing_part(document, capped, head_from, head_from + (kept_to - grown_from));
        // An edit that kept nothing of its growth leaves no step: neither may its Redo stay.
        document->clearUndoRedoStacks(QTextDocument::RedoStack);
        QTextCursor restored(document);
        restored.setPosition(anchor);
        restored.setPosition(position, QTextCursor::KeepAnchor);
        _edit->setTextCursor(restored);
        return;
    }
    QTextCursor cut(document);
    cut.beginEditBlock();
    if (tail_from < length) {
        cut.setPosition(static_cast<int>(tail_from));
        cut.setPosition(static_cast<int>(length), QTextCursor::KeepAnchor);
        cut.removeSelectedText();
    }
    if (kept_to < grown_to) {
        cut.setPosition(static_cast<int>(kept_to));
        cut.setPosition(static_cast<int>(grown_to), QTextCursor::KeepAnchor);
        cut.removeSelectedText();
    }
    if (head_from < grown_from) {
        cut.setPosition(static_cast<int>(head_from));
        cut.setPosition(static_cast<int>(grown_from), QTextCursor::KeepAnchor);
        cut.removeSelectedText();
    }
    cut.endEditBlock();
}

bool DescriptionEditView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _scroll_area) {
        QScrollBar* bar = _scroll_area->horizontalScrollBar();
        if (event->type() == QEvent::Wheel) {
            const int wanted = bar->value() - static_cast<QWheelEvent*>(event)->angleDelta().y();
            bar->setValue(std::max(std::min(wanted, bar->maximum()), bar->minimum()));
        } else if (event->type() == QEvent::Paint) {
            const int width = static_cast<int>(std::nearbyint(_scroll_area->width() / 4.0));
            bar->resize(width, 2);
            bar->move((_scroll_area->width() - width) / 2, bar->y());
        }
    }
    return QFrame::eventFilter(watched, event);
}

// ---- A thumbnail -----------------------------------------------------------------------------

UploadImage::UploadImage(const QString& image, const QString& url) : QFrame(nullptr), _image(image), _url(url)
{
    setFixedSize(60, 60);
    QPixmap picture(_image);  // a picture too large or undecodable comes back empty
    if (!picture.isNull()) {
        const QRect square = utils::clipped_rect(picture.width(), picture.height(), 1);
        picture = picture.copy(square).scaledToWidth(60, Qt::SmoothTransformation);
        utils::set_pixmap_rounded(picture, 8);
    }
    _picture = new QLabel(this);
    _picture->setScaledContents(true);
    _picture->setPixmap(picture);
    _picture->setFixedSize(60, 60);
    _picture->move(0, 0);
    setAccessibleName(QFileInfo(_image).fileName());

    _button = new Button(QString(), std::nullopt, this);
    _button->setFixedSize(20, 20);
    _button->setAccessibleName(QStringLiteral("delete"));
    connect(_button, &QPushButton::clicked, this, &UploadImage::_on_delete_clicked);
    _button->setStyleSheet(
        QStringLiteral("background: transparent; image: url(:/images/personal_feedback_picture_delete.svg);"));
}

void UploadImage::showEvent(QShowEvent* event)
{
    _button->move(width() - _button->width() - 2, 2);
    QFrame::showEvent(event);
}

void UploadImage::mousePressEvent(QMouseEvent*)
{
    auto* dim = new QGraphicsOpacityEffect(this);
    dim->setOpacity(0.5);
    setGraphicsEffect(dim);
    auto* preview = new ImageViewerDialog(window(), _image);
    preview->show();
}

void UploadImage::mouseReleaseEvent(QMouseEvent*) { setGraphicsEffect(nullptr); }

void UploadImage::_on_delete_clicked() { emit clicked(this); }
