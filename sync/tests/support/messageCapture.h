// Collects what the program logs through Qt's message facility while the capture lives.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace velmora_test {

class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    // Every line so far, each as "<level> <message>" with level info, warning, critical...
    QStringList lines() const { return _lines; }
    void clear() { _lines.clear(); }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text);

    QStringList _lines;
    QtMessageHandler _previous = nullptr;
    MessageCapture* _outer = nullptr;
};

}  // namespace velmora_test
