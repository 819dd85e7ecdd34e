// Streams a release package over HTTP or HTTPS, blocking the calling (worker) thread. A package
// is code, so the reply must say how long it is and bring exactly that many bytes: a chunked
// reply, or a body shorter or longer than its Content-Length, is refused. Packages are usually
// served behind a redirect: one to another HTTPS address is followed, a bounded number of times;
// one to anything less safe is refused. The connection goes through the proxy that Qt's network
// access would use for the address (the system's settings, https_proxy among them).
#pragma once

#include <QByteArray>
#include <QUrl>

#include <functional>

namespace package_download {

inline constexpr int TimeoutMs = 30000;    // to connect, and for each wait on the reply
inline constexpr qint64 PieceBytes = 10240;  // the body is handed on in pieces of at most this
inline constexpr int MaxRedirects = 10;

// Called once with the announced length, before any piece.
using LengthHandler = std::function<void(qint64 content_length)>;
using PieceHandler = std::function<void(const QByteArray& piece)>;

// GET `url`; throws std::runtime_error on any failure (connection, proxy, time-out, certificate,
// a refused or endless redirect, missing or wrong length). Apart from redirects the status of
// the reply is not examined: the caller's digest is.
void stream(const QUrl& url, const LengthHandler& on_length, const PieceHandler& on_piece);

}  // namespace package_download
