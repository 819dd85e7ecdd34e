// Toasts: short messages laid over the top centre of a window that fade out by themselves, and
// the manager that keeps one of them on screen at a time.
#pragma once

#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QString>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;

class Toast : public QFrame
{
    Q_OBJECT

public:
    // Built hidden. A negative duration never fades by itself.
    explicit Toast(const QString& content, int duration = 1000, QWidget* parent = nullptr);
    // Builds a toast and shows it at once.
    static Toast* create(const QString& content, int duration, QWidget* parent = nullptr);

    QString content;
    int duration;
    QLabel* content_label;
    QGraphicsOpacityEffect* opacityEffect;
    QPropertyAnimation* opacity_animation;

signals:
    void closed();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void _set_style_sheet();
    void _ajust_text();
    void _fade_out();

    QPointer<QWidget> _parent;
    bool _close = false;
};

class ToastManager : public QObject
{
    Q_OBJECT

public:
    // The manager that every caller shares; lives for the rest of the process.
    static ToastManager* instance();
    // A manager of its own, independent of the shared one.
    ToastManager();

    // Closes the toast this manager showed last, if still open, and shows a new one over parent.
    void show(const QString& content, int duration = 1000, QWidget* parent = nullptr);

    // The open toast this manager showed, or null; cleared when it closes or is destroyed.
    QPointer<Toast> info_bar;

private slots:
    void _on_closed();

private:
    static ToastManager* _instance;
};
