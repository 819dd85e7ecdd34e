#include "label.h"

#include <QAccessibleWidget>
#include <QMouseEvent>

namespace {

// Assistive software sees a clickable label as a button and can press it.
class ClickableLabelAccessible : public QAccessibleWidget
{
public:
    explicit ClickableLabelAccessible(QWidget* label) : QAccessibleWidget(label, QAccessible::Button) {}

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& name) override
    {
        if (name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        // Queued: the assistive call returns before whatever the click opens runs.
        if (widget()->isEnabled())
            QMetaObject::invokeMethod(widget(), "clicked", Qt::QueuedConnection);
    }
};

QAccessibleInterface* clickable_label_accessible(const QString& class_name, QObject* object)
{
    if (class_name == QLatin1String("ClickableLabel") && object && object->isWidgetType())
        return new ClickableLabelAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

Label::Label(const QString& text, const std::optional<QString>& style)
    : QLabel(nullptr)
{
    setText(text);
    if (style) {
        setProperty("style", *style);
    }
}

ClickableLabel::ClickableLabel(QWidget* parent)
    : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    static const bool accessible_installed = [] {
        QAccessible::installFactory(clickable_label_accessible);
        return true;
    }();
    Q_UNUSED(accessible_installed);
}

// Any button counts; the press stays accepted here so the parent never sees it.
void ClickableLabel::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    emit clicked();
}
