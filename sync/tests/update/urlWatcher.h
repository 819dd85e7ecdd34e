// Stands in for the browser: receives what the program opens with QDesktopServices::openUrl.
#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

namespace update_test {

class UrlWatcher : public QObject {
    Q_OBJECT

public:
    // on_open runs inside the handler, before openUrl returns to the program.
    explicit UrlWatcher(std::function<void(const QUrl&)> on_open) : _on_open(std::move(on_open)) {}

public slots:
    void open(const QUrl& url) { _on_open(url); }

private:
    std::function<void(const QUrl&)> _on_open;
};

}  // namespace update_test
