/*
 * Routes Qt's messages to the innermost living capture. Captures nest through _outer and
 * _previous, so they must end in reverse order of creation.
 */
#include "support/messageCapture.h"

namespace velmora_test {

namespace {
MessageCapture* current = nullptr;
}

MessageCapture::MessageCapture() : _outer(current)
{
    // Set first, because handler() writes through current.
    current = this;
    _previous = qInstallMessageHandler(&MessageCapture::handler);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(_previous);
    current = _outer;
}

void MessageCapture::handler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Indexed by QtMsgType's values: QtInfoMsg is 4, after fatal.
    static const char* const names[] = {"debug", "warning", "critical", "fatal", "info"};
    const int level = int(type);
    current->_lines.append(QString::fromLatin1(level >= 0 && level <= 4 ? names[level] : "other") +
                           QLatin1Char(' ') + text);
}

}  // namespace velmora_test
