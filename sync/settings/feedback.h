// The feedback form of the personal and system page: contact, kind of feedback, description
// with attached pictures, Submit.
#pragma once

#include <QFrame>
#include <QWidget>

#include "common/i18n_extensions.h"

class Feedback : public QWidget, public I18nMixin
{
    Q_OBJECT

public:
    // The two kinds of feedback the form offers.
    struct FeedbackType {
        static constexpr int Issues = 1;
        static constexpr int Suggestions = 2;
    };

    Feedback();

protected:
    void changeEvent(QEvent* event) override;
};

class DescriptionEditView : public QFrame, public I18nMixin
{
    Q_OBJECT

public:
    static constexpr int MAXIMUM_COUNT = 9;             // pictures per description
    static constexpr int MAXIMUM_TEXT_LENGTH = 500;     // characters
    static constexpr int IMAGE_SIZE_LIMIT = 5242880;    // bytes per picture (5 MiB)

    explicit DescriptionEditView(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
};

// An attached picture's thumbnail; `clicked` carries the thumbnail when its delete button is.
class UploadImage : public QFrame
{
    Q_OBJECT

public:
    explicit UploadImage(QWidget* parent = nullptr);

signals:
    void clicked(QWidget* image);
};
