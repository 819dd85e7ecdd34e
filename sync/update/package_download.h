// Streams a release package over HTTP or HTTPS, blocking the calling (worker) thread. A package
// is code, so the reply must say how long it is and bring exactly that many bytes: a chunked
// reply, or a body shorter or longer than its Content-Length, is refused.
#pragma once

#include <QByteArray>
#include <QUrl>

#include <functional>

namespace package_download {

inline constexpr int TimeoutMs = 30000;    // to connect, and for each wait on the reply
inline constexpr qint64 PieceBytes = 10240;  // the body is handed on in pieces of at most this

// Called once with the announced length, before any piece.
using LengthHandler = std::function<void(qint64 content_length)>;
using PieceHandler = std::function<void(const QByteArray& piece)>;

// GET `url`; throws std::runtime_error on any failure (connection, time-out, certificate,
// missing or wrong length). The status of the reply is not examined: the caller's digest is.
void stream(const QUrl& url, const LengthHandler& on_length, const PieceHandler& on_piece);

}  // namespace package_download
