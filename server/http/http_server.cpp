/*
 * Serves HTTP or HTTPS with Boost.Beast and hands each request to a Router. listen binds the
 * acceptor; run accepts connections on the io_context threads and creates one Session per
 * connection. A session reads a header, looks up the route and sets the body limit, then reads the
 * body, runs the handler on a separate worker pool and writes the answer, looping while the
 * connection is kept alive. ServerState is shared by all sessions, and its inFlight counter covers
 * a request from its header (or a reported read failure) to the end of its answer write. Shutdown
 * after SIGINT or SIGTERM waits on that counter for a bounded time.
 */
#include "server/http/http_server.h"

#include "core/time/local_date_time.h"
#include "core/util/log.h"
#include "core/util/text.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <cstdio>
#include <limits>
#include <thread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace feltmark::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// A larger header block ends the read with header_limit, which is answered with 431.
constexpr std::size_t headerLimit = 16 * 1024;
// How long finish keeps draining a plain connection before it is dropped.
constexpr auto lingerTime = std::chrono::seconds(5);

// Shared by the acceptor and every session; the router is borrowed and must outlive the server.
struct ServerState {
    HttpServerOptions options;
    const Router& router;
    asio::thread_pool workers;
    std::atomic<int> inFlight{0};
};

// With trust on, takes the last X-Forwarded-For entry, the one added by the nearest proxy: "a, b"
// gives "b". Without the header, or with an empty last entry, the socket peer stays.
std::string clientAddress(const Request& request, const ServerState& state, const std::string& peer) {
    if (!state.options.trustForwardedFor) return peer;
    const auto forwarded = request.header("X-Forwarded-For");
    if (!forwarded) return peer;
    const std::size_t comma = forwarded->rfind(',');
    const std::string_view last = trim(comma == std::string::npos ? std::string_view(*forwarded)
                                                                   : std::string_view(*forwarded).substr(comma + 1));
    return last.empty() ? peer : std::string(last);
}

template <typename Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
public:
    // Chooses at compile time between the TLS and plain handshake and close steps.
    static constexpr bool isTls = std::is_same_v<Stream, TlsStream>;

    Session(Stream stream, ServerState& state, std::string peer)
        : stream_(std::move(stream)), state_(state), peer_(std::move(peer)) {}

    // Moves the first step onto the stream's executor, the per-connection strand created by
    // accept, so all of a session's stream work runs serialized there.
    void start() {
        asio::dispatch(stream_.get_executor(), beast::bind_front_handler(&Session::begin, this->shared_from_this()));
    }

private:
    beast::tcp_stream& socket() { return beast::get_lowest_layer(stream_); }

    // Clients that write a request in several pieces (Qt sends bodies in 16 KiB pieces,
    // with Nagle's algorithm on) wait for our ACK before sending the last piece; a delayed
    // ACK costs them 40 ms per request. Linux leaves quick-ACK mode on its own, so it is
    // asked for again before every read.
    void askForQuickAcks() {
#ifdef TCP_QUICKACK
        const int on = 1;
        ::setsockopt(socket().socket().native_handle(), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#endif
    }

    void begin() {
        if constexpr (isTls) {
            // The handshake is limited by request_timeout. A failed handshake schedules nothing
            // more, so the last shared pointer is released and the session is destroyed.
            socket().expires_after(state_.options.requestTimeout);
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (!ec) self->readHeader();
                                    });
        } else {
            readHeader();
        }
    }

    void readHeader() {
        // Reset for each request, because a kept-alive connection reuses the session. The "-"
        // method appears in the access log if no header ever parses.
        request_ = Request{};
        request_.method = "-";
        request_.remoteAddress = peer_;
        // A fresh parser for each request, since a Beast parser handles a single message.
        parser_.emplace();
        parser_->header_limit(headerLimit);
        // The limit depends on the route, which is known only once the headers are in.
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        // idle_timeout governs the wait for the next header; request_timeout applies from then on.
        socket().expires_after(state_.options.idleTimeout);
        askForQuickAcks();
        http::async_read_header(stream_, buffer_, *parser_,
                                beast::bind_front_handler(&Session::onHeader, this->shared_from_this()));
    }

    void onHeader(beast::error_code ec, std::size_t) {
        // Timing for the access log starts once the header is in.
        started_ = std::chrono::steady_clock::now();
        if (ec) return failRead(ec);
        // Counted from here; release at the end of the answer write brings the counter back down.
        ++state_.inFlight;
        counted_ = true;
        const auto& header = parser_->get();
        request_.method = std::string(header.method_string());
        const std::string_view target = header.target();
        const std::size_t question = target.find('?');
        request_.path = std::string(target.substr(0, question));
        if (question != std::string_view::npos) request_.query = std::string(target.substr(question + 1));
        for (const auto& field : header) {
            request_.headers.push_back({std::string(field.name_string()), std::string(field.value())});
        }
        request_.remoteAddress = clientAddress(request_, state_, peer_);
        keepAlive_ = header.keep_alive();

        // The router returns either a route or a ready answer. That answer is sent only after the
        // body is read, so the connection stays usable.
        auto found = state_.router.find(request_.method, request_.path);
        route_ = nullptr;
        early_.reset();
        if (auto* route = std::get_if<const Route*>(&found)) {
            route_ = *route;
        } else {
            early_ = std::move(std::get<Response>(found));
        }
        // A route's own body limit, when nonzero, replaces the server default. A declared
        // Content-Length above it is refused at once without reading the body; a body without a
        // length is stopped by the parser's limit instead.
        const std::size_t limit = route_ && route_->bodyLimit ? route_->bodyLimit : state_.options.bodyLimit;
        const auto length = parser_->content_length();
        if (length && *length > limit) return respond(tooLarge());
        parser_->body_limit(limit);
        // screen lets a route answer from the header alone. If body bytes are still unread, the
        // connection must close, or those bytes would be read as the next request.
        if (route_ && route_->screen) {
            if (auto answer = route_->screen(request_)) {
                if (!parser_->is_done()) answer->closeConnection = true;
                return respond(std::move(*answer));
            }
        }
        const auto expect = header[http::field::expect];
        // 100 Continue is sent only after the size and screen checks pass, so a client that waits
        // for it never sends a body that would be refused.
        if (!parser_->is_done() && beast::iequals(expect, "100-continue")) {
            // The interim response is held in a shared pointer captured by the handler, which
            // keeps it alive until the write ends.
            auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            socket().expires_after(state_.options.requestTimeout);
            return http::async_write(stream_, *interim,
                                     [self = this->shared_from_this(), interim](beast::error_code writeError,
                                                                                std::size_t) {
                                         if (!writeError) self->readBody();
                                     });
        }
        readBody();
    }

    // Reads the body piece by piece, restarting the timer after each piece, so that a
    // large upload on a slow line may take as long as it needs while a silent client is
    // still cut off.
    void readBody() {
        // is_done also covers bodies that arrived with the header and requests that have no body.
        if (parser_->is_done()) return onBody();
        socket().expires_after(state_.options.requestTimeout);
        askForQuickAcks();
        http::async_read_some(stream_, buffer_, *parser_,
                              [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                  if (ec) return self->failRead(ec);
                                  self->readBody();
                              });
    }

    void onBody() {
        request_.body = std::move(parser_->get().body());
        // Without a route, the router's ready answer goes out without reaching the worker pool.
        if (!route_) return respond(std::move(*early_));
        // The handler runs on the worker pool, so slow database or password work does not hold the
        // network threads. Its answer is posted back to the stream's executor before the stream is
        // touched again.
        asio::post(state_.workers, [self = this->shared_from_this()] {
            Response response = Router::run(*self->route_, self->request_);
            asio::post(self->stream_.get_executor(), [self, response = std::move(response)]() mutable {
                self->respond(std::move(response));
            });
        });
    }

    // A read that ended without a usable request: peers that went away or stayed silent
    // are closed quietly; a malformed request gets an answer first.
    void failRead(beast::error_code ec) {
        // A body beyond the limit is answered with 413 rather than dropped.
        if (ec == http::error::body_limit) return respond(tooLarge());
        const bool quiet = ec == http::error::end_of_stream || ec == beast::error::timeout ||
                           ec == asio::error::eof || ec == asio::error::connection_reset ||
                           ec == asio::error::operation_aborted || (parser_ && !parser_->got_some());
        if (quiet) return finish(false);
        Response answer = ec == http::error::header_limit ? errorResponse(431, "Request headers too large")
                                                          : errorResponse(400, "Malformed request");
        answer.closeConnection = true;
        // A header that failed to parse was never counted in onHeader; counting it here keeps
        // release balanced.
        if (!counted_) {
            ++state_.inFlight;
            counted_ = true;
        }
        respond(std::move(answer));
    }

    Response tooLarge() {
        Response answer = errorResponse(413, "Request body too large");
        answer.closeConnection = true;
        return answer;
    }

    void respond(Response answer) {
        // Answers always use HTTP/1.1 (version 11).
        auto message = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(answer.status), 11);
        message->set(http::field::server, "feltmark-server");
        message->set("X-Content-Type-Options", "nosniff");
        bool cacheSet = false;
        for (const HttpHeader& header : answer.headers) {
            message->insert(header.name, header.value);
            cacheSet = cacheSet || beast::iequals(header.name, "Cache-Control");
        }
        // no-store is the default, so clients and proxies keep no copies unless a handler chose
        // its own caching.
        if (!cacheSet) message->set(http::field::cache_control, "no-store");
        message->body() = std::move(answer.body);
        // The connection is kept alive only if the client allows it and the answer does not demand
        // a close.
        const bool keepAlive = keepAlive_ && !answer.closeConnection;
        message->keep_alive(keepAlive);
        // Sets Content-Length from the body.
        message->prepare_payload();
        if (state_.options.accessLog) logAccess(answer.status);
        socket().expires_after(state_.options.requestTimeout);
        http::async_write(stream_, *message,
                          [self = this->shared_from_this(), message, keepAlive](beast::error_code ec, std::size_t) {
                              // Released before ec is checked, so a failed write still lowers
                              // inFlight.
                              self->release();
                              if (ec) return;
                              // The next request on the same connection starts with a fresh header
                              // read.
                              if (keepAlive) return self->readHeader();
                              self->finish(true);
                          });
    }

    void release() {
        if (counted_) --state_.inFlight;
        counted_ = false;
    }

    void logAccess(int status) {
        // The log line holds the UTC time, client address, method, path or "-", status and
        // milliseconds since the header arrived.
        const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_);
        char millis[32];
        std::snprintf(millis, sizeof millis, "%.2fms", elapsed.count());
        logLine(isoUtc(epochMillisNow()) + " " + request_.remoteAddress + " " + request_.method + " " +
                (request_.path.empty() ? "-" : request_.path) + " " + std::to_string(status) + " " + millis);
    }

    // Closes the connection. After an answer sent before the body was read, the rest of
    // the body is drained for a moment so that closing does not reset the connection
    // before the client has read the answer.
    void finish(bool linger) {
        // Calling release again is harmless because counted_ guards it; the quiet path in failRead
        // reaches here without respond.
        release();
        beast::error_code ignored;
        // TLS sends its close notification under request_timeout and skips the drain.
        if constexpr (isTls) {
            socket().expires_after(state_.options.requestTimeout);
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {});
        } else {
            // Half-closing the send side tells the client the answer is complete while its
            // remaining body can still arrive.
            socket().socket().shutdown(tcp::socket::shutdown_send, ignored);
            // Quiet closes skip the drain.
            if (!linger) return;
            socket().expires_after(lingerTime);
            drain();
        }
    }

    // Reads and discards data until the client closes, an error occurs or the linger timer set in
    // finish fires.
    void drain() {
        scratch_.resize(16384);
        socket().async_read_some(asio::buffer(scratch_),
                                 [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                     if (!ec) self->drain();
                                 });
    }

    Stream stream_;
    ServerState& state_;
    std::string peer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Request request_;
    const Route* route_ = nullptr;
    std::optional<Response> early_;
    bool keepAlive_ = false;
    bool counted_ = false;
    std::chrono::steady_clock::time_point started_;
    std::vector<char> scratch_;
};

}  // namespace

// Owns the io_context, acceptor, timers and TLS context. io is declared before the acceptor and
// the timers, which are constructed from it.
struct HttpServer::Impl {
    Impl(HttpServerOptions options, const Router& router)
        : state{options, router, asio::thread_pool(std::max(1u, options.workerThreads))},
          acceptor(io),
          retryTimer(io),
          stopTimer(io) {
        // After these options, only TLS 1.2 and later stay enabled. Loading the certificate chain
        // or key throws if either file cannot be used.
        if (options.tls) {
            tls.emplace(asio::ssl::context::tls_server);
            tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                             asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                             asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
            tls->use_certificate_chain_file(options.tls->certificateChain.string());
            tls->use_private_key_file(options.tls->privateKey.string(), asio::ssl::context::pem);
        }
    }

    void accept() {
        // Each connection gets its own strand, so multi-threaded io runs never interleave one
        // session's handlers.
        acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
            // A closed acceptor means shutdown has begun, so no retry or new accept is scheduled.
            if (!acceptor.is_open()) return;
            if (ec) {
                // Out of descriptors or a similar passing condition: try again shortly.
                retryTimer.expires_after(std::chrono::milliseconds(100));
                retryTimer.async_wait([this](beast::error_code) { accept(); });
                return;
            }
            beast::error_code peerError;
            // Answers go out whole at once; nothing is gained by holding their tail back.
            socket.set_option(tcp::no_delay(true), peerError);
            const auto peer = socket.remote_endpoint(peerError);
            std::string address = peerError ? "-" : peer.address().to_string();
            if (tls) {
                std::make_shared<Session<TlsStream>>(TlsStream(std::move(socket), *tls), state, std::move(address))
                    ->start();
            } else {
                std::make_shared<Session<PlainStream>>(PlainStream(std::move(socket)), state, std::move(address))
                    ->start();
            }
            // Re-armed after every connection, keeping one accept outstanding.
            accept();
        });
    }

    // Checks inFlight every 50 ms. With the 200 ticks passed by run's signal handler, it waits
    // about 10 seconds at most, then stops io even if requests are still open.
    void waitForRequests(int ticksLeft) {
        if (state.inFlight.load() == 0 || ticksLeft == 0) return io.stop();
        stopTimer.expires_after(std::chrono::milliseconds(50));
        stopTimer.async_wait([this, ticksLeft](beast::error_code) { waitForRequests(ticksLeft - 1); });
    }

    ServerState state;
    asio::io_context io;
    tcp::acceptor acceptor;
    asio::steady_timer retryTimer;
    asio::steady_timer stopTimer;
    std::optional<asio::ssl::context> tls;
};

HttpServer::HttpServer(HttpServerOptions options, const Router& router)
    : impl_(std::make_unique<Impl>(std::move(options), router)) {}

HttpServer::~HttpServer() {
    // Joining the worker pool lets queued handlers finish before the Impl whose state they use is
    // destroyed.
    impl_->state.workers.join();
}

// Returns the bound port, which differs from options.port when 0 asked for any free one.
// make_address throws for a host that is not a literal IP address.
unsigned short HttpServer::listen() {
    const auto& options = impl_->state.options;
    const tcp::endpoint endpoint(asio::ip::make_address(options.host), options.port);
    auto& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    return acceptor.local_endpoint().port();
}

void HttpServer::run() {
    // On a signal, closes the acceptor so no new connections start, cancels any pending accept
    // retry, then waits for answers still in flight.
    asio::signal_set signals(impl_->io, SIGINT, SIGTERM);
    signals.async_wait([this](beast::error_code, int) {
        beast::error_code ignored;
        impl_->acceptor.close(ignored);
        impl_->retryTimer.cancel();
        impl_->waitForRequests(200);
    });
    impl_->accept();
    std::vector<std::thread> threads;
    const unsigned count = std::max(1u, impl_->state.options.ioThreads);
    // ioThreads includes the calling thread, so count − 1 extra threads are started.
    for (unsigned i = 1; i < count; ++i) threads.emplace_back([this] { impl_->io.run(); });
    // Returns once waitForRequests calls io.stop.
    impl_->io.run();
    for (auto& thread : threads) thread.join();
    // Handlers still running use state their caller owns; they finish before run() returns.
    impl_->state.workers.join();
}

}  // namespace feltmark::server
