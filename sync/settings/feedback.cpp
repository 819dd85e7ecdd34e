#include "settings/feedback.h"

#include <QEvent>

Feedback::Feedback() : QWidget(nullptr) {}

void Feedback::changeEvent(QEvent* event)
{
    handle_change_event(event);
    QWidget::changeEvent(event);
}

DescriptionEditView::DescriptionEditView(QWidget* parent) : QFrame(parent) {}

void DescriptionEditView::changeEvent(QEvent* event)
{
    handle_change_event(event);
    QFrame::changeEvent(event);
}

UploadImage::UploadImage(QWidget* parent) : QFrame(parent) {}
