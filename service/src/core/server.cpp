/*
 * Takes each HTTP request through a fixed sequence: hub upgrade, preflight, size limit, then API
 * routes, hub negotiation, web routes and static files. Failures inside that routing are thrown
 * and turned into JSON errors at one place, and replies leave through write_reply, which adds the
 * CORS headers. A handler may take the responder away to answer later; from then on even an error
 * has to go through the DeferredReply. Beside this, a timer watches the request count and gives
 * memory back when the service falls quiet.
 */
#include "core/server.h"

#include <malloc.h>
#include <QDebug>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <stdexcept>

#include "core/app.h"
#include "core/body_guard.h"
#include "core/db.h"
#include "core/hub.h"
#include "core/static_files.h"
#include "csp.h"
#include "uploads/storage.h"

bool origin_allowed(const QByteArray& origin) {
  static const QRegularExpression loopback(R"(^http://(127\.0\.0\.1|localhost)(:\d{1,5})?$)");
  return origin == "app://parlint" || loopback.match(QString::fromLatin1(origin)).hasMatch();
}

namespace {

// With headOnly the Content-Length still gives the size of the full body, as HEAD requires, but no
// body is sent.
void write_reply(QHttpServerResponder& responder, const Reply& reply, const QByteArray& origin, bool headOnly = false) {
  responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
  if (!reply.contentType.isEmpty()) responder.writeHeader("Content-Type", reply.contentType);
  responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
  responder.writeHeader("X-Content-Type-Options", "nosniff");
  // The origin is echoed rather than answered with a wildcard, because browsers refuse a wildcard
  // together with credentials.
  if (!origin.isEmpty() && origin_allowed(origin)) {
    responder.writeHeader("Access-Control-Allow-Origin", origin);
    responder.writeHeader("Access-Control-Allow-Credentials", "true");
  }
  // Sent even without CORS headers, so that a cache does not give an answer made for one origin to
  // another.
  responder.writeHeader("Vary", "Origin");
  for (const auto& h : reply.headers) responder.writeHeader(h.first, h.second);
  responder.writeBody(headOnly ? QByteArray() : reply.body);
}

// Owns the responder of a request whose handler answers later. The connection may close in the
// meantime: QPointer turns null when the socket is destroyed, and alive() is then false.
class DeferredReply final : public Deferred {
 public:
  DeferredReply(QHttpServerResponder&& responder, QTcpSocket* socket, QByteArray origin)
      : responder_(std::move(responder)), socket_(socket), origin_(std::move(origin)) {}
  bool alive() const override { return !done_ && socket_ && socket_->state() == QAbstractSocket::ConnectedState; }
  void finish(const Reply& reply) override {
    // Makes a second call, or one after the client has left, do nothing; the responder must not be
    // written to twice.
    if (!alive()) return;
    done_ = true;
    write_reply(responder_, reply, origin_);
  }

 private:
  QHttpServerResponder responder_;
  QPointer<QTcpSocket> socket_;
  QByteArray origin_;
  bool done_ = false;
};

QString bearer_of(const QHttpServerRequest& req) {
  const QByteArray auth = req.value("Authorization");
  // The scheme is seven characters with its space and is compared without regard to case, so
  // "bearer abc" gives "abc". Other schemes, or no token, give an empty string.
  if (auth.size() > 7 && auth.left(7).toLower() == "bearer ") return QString::fromLatin1(auth.mid(7).trimmed());
  return {};
}

}  // namespace

ApiServer::ApiServer(App& app, Hub& hub) : app_(app), hub_(hub) {
  const parlint::ServiceOrigins origins{QStringLiteral(PARLINT_API_ORIGIN), QStringLiteral(PARLINT_WEB_ORIGIN)};
  const auto policy_for = [&origins](const QString& media) {
    return PARLINT_DEV_CSP ? parlint::development_content_security_policy(origins, media)
                           : parlint::production_content_security_policy(origins, media);
  };
  try {
    policy_ = policy_for(app.settings.livekitUrl);
  } catch (const std::invalid_argument& e) {
    // Voice joins fail on their own with an unusable address; the pages are still served.
    qWarning().noquote() << "media server address left out of the page policy:" << e.what();
    // An empty media address replaces the rejected one; an exception here would leave the
    // constructor.
    policy_ = policy_for({});
  }
  quietTimer_.setInterval(2'000);
  connect(&quietTimer_, &QTimer::timeout, this, [this] {
    // Quiet means no request since the previous tick. If the count goes 25, 40, 40, 40, the third
    // tick is the first quiet one and releases the cache; the fourth does not, as 40 is already
    // noted as released.
    const bool quiet = requests_ == requestsAtLastTick_;
    requestsAtLastTick_ = requests_;
    // The database's page cache fills again from the system's file cache when work comes back.
    if (quiet && requests_ != requestsAtLastRelease_) {
      release_cache_memory(app_.db);
      requestsAtLastRelease_ = requests_;
    }
    // The connections that carried a burst close seconds after its last request and free their buffers only then:
    // each quiet tick hands back what has been freed since the last hand-back, not just the first one.
    const size_t held = mallinfo2().fordblks;
    // Lowers the baseline so that new growth is measured from the lowest point. With 5 MiB kept
    // after a trim, a fall to 3 MiB means the next trim comes above 4 MiB instead of 6.
    if (held < heldAfterTrim_) heldAfterTrim_ = held;  // reused meanwhile
    if (quiet && held > heldAfterTrim_ + kTrimStepBytes) {
      malloc_trim(0);
      heldAfterTrim_ = mallinfo2().fordblks;
    }
  });
  quietTimer_.start();
}

// Has to run before write_reply, which takes Content-Length from the body. If the meta element
// cannot be inserted, the page keeps its body and still gets the header.
void ApiServer::with_policy(Reply& page) const {
  // The page carries it as the host's embedded copy does; the header adds what a meta element cannot.
  if (const auto html = parlint::insert_csp_meta(QString::fromUtf8(page.body), policy_)) page.body = html->toUtf8();
  page.header("Content-Security-Policy", policy_.toUtf8());
}

// Returning true means the request is dealt with, now or later by a deferred reply; false passes
// it back to Qt.
bool ApiServer::handleRequest(const QHttpServerRequest& req, QTcpSocket* socket) {
  ++requests_;
  const QString path = req.url().path();
  const QByteArray origin = req.value("Origin");

  if (req.value("Upgrade").toLower() == "websocket") {
    // Leaving the request unanswered lets Qt complete the upgrade; refused ones go to missingHandler.
    const bool accepted = path == "/hubs/chat" && hub_.accept_upgrade(req);
    if (accepted) BodyGuard::stop_watching(socket);
    return accepted;
  }
  BodyGuard::request_done(socket);

  auto responder = makeResponder(req, socket);
  std::shared_ptr<Deferred> deferred;  // once taken, the responder belongs to it
  // Once the responder has been moved into deferred, the local one must not be used, so an
  // exception thrown after that point is still answered through the new owner.
  auto answer = [&](const Reply& r) {
    if (deferred)
      deferred->finish(r);
    else
      write_reply(responder, r, origin);
    return true;
  };

  // Handled before any token is looked at, since browsers send preflights without credentials. A
  // foreign origin also gets 204 but no permissions, and the browser then blocks the real request.
  if (req.method() == QHttpServerRequest::Method::Options) {
    Reply r = Reply::none(204);
    if (origin_allowed(origin)) {
      r.header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
      const QByteArray asked = req.value("Access-Control-Request-Headers");
      r.header("Access-Control-Allow-Headers",
               asked.isEmpty() ? QByteArray("Authorization, Content-Type, X-Requested-With") : asked);
      r.header("Access-Control-Max-Age", "600");
    }
    return answer(r);
  }

  try {
    // Form posts to the object storage carry whole files; their own policy bounds each file.
    const qint64 limit = path == kStorageUploadPath ? max_upload_body_bytes() : app_.settings.maxBodyBytes;
    const qint64 declared = req.value("Content-Length").toLongLong();
    // A missing or unreadable Content-Length counts as 0, so the size of the received body is
    // checked as well.
    if (declared > limit || req.body().size() > limit)
      fail(413, "request.body_too_large", "The request body is too large.", QJsonObject{{"maxBytes", limit}});

    const auto method = method_of(req);
    if (path == "/api" || path.startsWith("/api/")) {
      if (!method) fail(405, "request.method_not_allowed", "This method is not supported.");
      // Routes are registered without the prefix: "/api/users" is matched as "/users".
      const QString apiPath = path.mid(4);
      const auto match = app_.router.match(*method, apiPath);
      if (!match.handler) {
        if (match.pathKnown) fail(405, "request.method_not_allowed", "This method is not supported on this path.");
        fail(404, "request.route_not_found", "No such endpoint.");
      }
      Ctx ctx{app_, req, apiPath, match.params, req.query(), {}, {}};
      if (match.auth) {
        const QString token = bearer_of(req);
        ctx.userId = token.isEmpty() ? QString() : app_.authenticate(token);
        if (ctx.userId.isEmpty()) fail(401, "auth.authentication_required", "Sign in to continue.");
      } else {
        const QString token = bearer_of(req);
        // On an open route a token is optional: a valid one identifies the user, an invalid one
        // leaves userId empty instead of giving 401.
        if (!token.isEmpty()) ctx.userId = app_.authenticate(token);
      }
      // Captures locals by reference, so a handler may call it only before it returns. It must
      // keep the returned pointer, because the local copy ends with this function.
      ctx.defer = [&]() {
        deferred = std::make_shared<DeferredReply>(std::move(responder), socket, origin);
        return deferred;
      };
      Reply r = (*match.handler)(ctx);
      if (r.deferred) return true;
      return answer(r);
    }

    if (path == "/hubs/chat/negotiate") {
      if (method != Method::Post) fail(405, "request.method_not_allowed", "Negotiation needs POST.");
      const QString token = bearer_of(req);
      const auto session = token.isEmpty() ? std::nullopt : app_.live_session(token);
      const QString userId = session ? session->userId : QString();
      if (userId.isEmpty()) fail(401, "auth.authentication_required", "Sign in to continue.");
      return answer(Reply::json(hub_.negotiate(userId)));
    }
    if (path.startsWith("/hubs/")) fail(400, "hub.websocket_required", "The hub speaks WebSockets only.");

    const bool head = req.method() == QHttpServerRequest::Method::Head;
    // HEAD runs the GET handler and drops the body on writing. Web routes come before static
    // files, so a route hides a file of the same path.
    if (const auto webMethod = head ? std::optional<Method>(Method::Get) : method) {
      const auto match = app_.webRouter.match(*webMethod, path);
      if (match.handler) {
        Ctx ctx{app_, req, path, match.params, req.query(), {}, {}};
        write_reply(responder, (*match.handler)(ctx), origin, head);
        return true;
      }
      if (match.pathKnown) fail(405, "request.method_not_allowed", "This method is not supported on this path.");
    }
    if (method == Method::Get || head) {
      if (auto file = serve_static(app_.settings.webRoot, path)) {
        if (file->contentType.startsWith("text/html")) with_policy(*file);
        write_reply(responder, *file, origin, head);
        return true;
      }
    }
    fail(404, "request.route_not_found", "No such endpoint.");
  } catch (const ApiError& e) { return answer(Reply::error(e)); } catch (const std::exception& e) {
    // Details go to the log only; the client gets a general 500.
    qWarning() << "request failed:" << path << e.what();
    return answer(Reply::error(ApiError(500, "request.internal_error", "The service could not complete the request.")));
  }
}

void ApiServer::missingHandler(const QHttpServerRequest& req, QTcpSocket* socket) {
  // Only refused WebSocket upgrades end here.
  auto responder = makeResponder(req, socket);
  // On the hub path the refusal came from accept_upgrade, hence 401; elsewhere there is nothing to
  // upgrade to.
  const ApiError error = req.url().path() == "/hubs/chat"
                             ? ApiError(401, "auth.authentication_required", "Sign in to continue.")
                             : ApiError(404, "request.route_not_found", "No WebSocket endpoint here.");
  write_reply(responder, Reply::error(error), req.value("Origin"));
}
