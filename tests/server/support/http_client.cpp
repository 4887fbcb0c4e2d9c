/*
 * Implements the test HTTP client with Boost.Beast over loopback. Every call opens its own
 * io_context and connection with a deadline. httpRequest and httpsGet parse replies into HttpReply
 * through readReply. rawExchange writes arbitrary bytes and collects whatever comes back, so tests
 * can send invalid or slow requests the parser would never produce.
 */
#include "tests/server/support/http_client.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <strings.h>

#include <thread>

namespace feltmark::server::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// A linear scan that returns the first header whose name matches.
std::string HttpReply::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    }
    return {};
}

// Parsing without exceptions makes invalid JSON yield a discarded value instead of throwing in the
// test.
nlohmann::json HttpReply::json() const { return nlohmann::json::parse(body, nullptr, false); }

namespace {

HttpReply readReply(http::response_parser<http::string_body>& parser) {
    const auto& response = parser.get();
    // The headers are filled in below so that duplicate names and their order are kept.
    HttpReply reply{static_cast<int>(response.result_int()), {}, response.body()};
    for (const auto& field : response) reply.headers.emplace_back(field.name_string(), field.value());
    return reply;
}

}  // namespace

HttpReply httpRequest(unsigned short port, const std::string& method, const std::string& target,
                      const std::string& body, const Headers& headers) {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(30));
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    http::request<http::string_body> request(http::string_to_verb(method), target, 11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    // Records whether the caller supplied any Content-Type, matched in any case, so the JSON
    // default is not added on top of it.
    bool typed = false;
    for (const auto& [name, value] : headers) {
        request.set(name, value);
        typed = typed || strcasecmp(name.c_str(), "Content-Type") == 0;
    }
    if (!body.empty() && !typed) request.set(http::field::content_type, "application/json");
    request.body() = body;
    // prepare_payload sets Content-Length, including 0 for an empty POST or PUT, so the server can
    // tell where the body ends.
    if (!body.empty() || method == "POST" || method == "PUT") request.prepare_payload();
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Raised to 64 MiB so that large replies parse in full.
    parser.body_limit(64 * 1024 * 1024);
    http::read(stream, buffer, parser);
    HttpReply reply = readReply(parser);
    beast::error_code ignored;
    // The connection is already finished, so shutdown errors do not matter.
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    return reply;
}

std::string rawExchange(unsigned short port, const std::string& bytes) {
    return rawExchange(port, std::vector<std::string>{bytes}, std::chrono::milliseconds(0));
}

std::string rawExchange(unsigned short port, const std::vector<std::string>& pieces, std::chrono::milliseconds pause) {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(30));
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    beast::error_code ec;
    // Writing stops at the first error, such as the server having closed the connection.
    for (std::size_t i = 0; i < pieces.size() && !ec; ++i) {
        if (i > 0) std::this_thread::sleep_for(pause);
        asio::write(stream, asio::buffer(pieces[i]), ec);
    }
    std::string received;
    char chunk[4096];
    for (;;) {
        // Each read gets a fresh two-second deadline. The loop ends on end of stream, timeout or
        // any error, and bytes from the final read are still appended.
        stream.expires_after(std::chrono::seconds(2));
        const std::size_t n = stream.read_some(asio::buffer(chunk), ec);
        received.append(chunk, n);
        if (ec) break;
    }
    return received;
}

HttpReply httpsGet(unsigned short port, const std::string& target, const std::string& certificateFile) {
    asio::io_context io;
    asio::ssl::context tls(asio::ssl::context::tls_client);
    // Only the given certificate is trusted, and with verify_peer any other certificate makes the
    // handshake throw.
    tls.load_verify_file(certificateFile);
    tls.set_verify_mode(asio::ssl::verify_peer);
    beast::ssl_stream<beast::tcp_stream> stream(io, tls);
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(30));
    beast::get_lowest_layer(stream).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    stream.handshake(asio::ssl::stream_base::client);
    http::request<http::empty_body> request(http::verb::get, target, 11);
    request.set(http::field::host, "127.0.0.1");
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    http::read(stream, buffer, parser);
    return readReply(parser);
}

Headers bearer(const std::string& accessToken) { return {{"Authorization", "Bearer " + accessToken}}; }

}  // namespace feltmark::server::test
