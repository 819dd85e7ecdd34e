// The feedback form of the personal and system page: contact, kind of feedback, description
// with up to nine pictures (each uploaded as it is added), Submit.
#pragma once

#include <QFrame>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>

#include "common/i18n_extensions.h"

class Button;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class DescriptionEditView;

class Feedback : public QWidget, public I18nMixin
{
    Q_OBJECT

public:
    // The two kinds of feedback the form offers; also the ids of their radio buttons.
    struct FeedbackType {
        static constexpr int Issues = 1;
        static constexpr int Suggestions = 2;
    };

    // The form's fields in the order they are sent, each value exactly as the user typed it.
    using Form = QList<std::pair<QString, QString>>;

    Feedback();

    // When a request starts once its busy overlay shows: 300 ms later, or when the hold set
    // here (a test's) calls the start it is handed. A start whose page has gone does nothing.
    using RequestHold = std::function<void(std::function<void()> start)>;
    static void set_request_hold(RequestHold hold);

    QLabel* _contact_email_label = nullptr;
    QLineEdit* _email_edit = nullptr;
    QButtonGroup* _feedback_type_group = nullptr;
    QRadioButton* _issues_radio_button = nullptr;
    QRadioButton* _suggestions_radio_button = nullptr;
    QLabel* _description_label = nullptr;
    DescriptionEditView* _edit = nullptr;
    QPushButton* _submit_button = nullptr;

public slots:
    void _form_update();
    void _submit();

protected:
    void changeEvent(QEvent* event) override;
    void _retranslate_ui() override;

private:
    void _setup_ui();
    void _set_style_sheet();
    // Sends the form, judges the reply and tells the user; `func` runs once when it is over.
    void _send_feedback(const std::function<void()>& func, const QUrl& url, const Form& payload);
    void _reset();
};

class DescriptionEditView : public QFrame, public I18nMixin
{
    Q_OBJECT

public:
    static constexpr int MAXIMUM_COUNT = 9;             // pictures per description
    static constexpr int MAXIMUM_TEXT_LENGTH = 500;     // characters (code points)
    static constexpr int IMAGE_SIZE_LIMIT = 5242880;    // bytes per picture (5 MiB)

    // How a picture is chosen: the file dialog, or what a test hands in. Empty: cancelled.
    using PictureChooser = std::function<QString(QWidget* window)>;
    static void set_picture_chooser(PictureChooser chooser);

    explicit DescriptionEditView(QWidget* parent = nullptr);

    QString text() const;
    QPlainTextEdit* edit() const { return _edit; }
    // The addresses of the uploaded pictures, oldest first.
    QStringList images() const { return _images; }
    void reset();

    bool eventFilter(QObject* watched, QEvent* event) override;

    QPlainTextEdit* _edit = nullptr;
    QScrollArea* _scroll_area = nullptr;
    QHBoxLayout* _images_layout = nullptr;
    Button* _add_button = nullptr;
    QLabel* _images_label = nullptr;

public slots:
    void _add_images();
    void _on_delete(QWidget* sender);

protected:
    void changeEvent(QEvent* event) override;
    void _retranslate_ui() override;

private:
    void _setup_ui();
    void _set_style_sheet();
    void _upload(const std::function<void()>& func, const QString& file_name);
    void _update();
    void _on_contents_change(int position, int removed, int added);
    void _on_text_changed();

    QStringList _images;
    // Where the text last grew (document positions): the cap cuts its excess there.
    int _grown_at = 0;
    int _grown_by = 0;
    bool _cutting = false;
};

// An uploaded picture's thumbnail: the middle square, rounded, with a delete button; a press
// previews the whole picture. `clicked` carries the thumbnail when its delete button is clicked.
class UploadImage : public QFrame
{
    Q_OBJECT

public:
    UploadImage(const QString& image, const QString& url);

    QString image() const { return _image; }
    QString url() const { return _url; }

    QLabel* _picture = nullptr;
    Button* _button = nullptr;

signals:
    void clicked(QWidget* image);

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void _on_delete_clicked();

    QString _image;
    QString _url;
};
