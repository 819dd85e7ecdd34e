// Text labels that style sheets select by class name and by the `style` property.
#pragma once

#include <QLabel>

#include <optional>

// A label given its look by the `style` property; the property exists only when a style is given.
class Label : public QLabel
{
    Q_OBJECT

public:
    explicit Label(const QString& text = QString(), const std::optional<QString>& style = std::nullopt);
};

// A label that acts as a button: pointing-hand cursor, `clicked` on every mouse press.
class ClickableLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ClickableLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
